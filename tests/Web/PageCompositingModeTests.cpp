/*
 * Checks compositingModeForPage against a table covering every combination of its three inputs. A
 * page takes the display's compositing mode except in one case: a built-in page on software
 * rendering, which is forced off.
 */
#include "Web/PageCompositingMode.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(PageCompositingModeTests, OnlyTheBuiltInPageOnSoftwareRenderingLeavesTheDisplaysMode) {
  // Each row gives the three inputs, the result expected and a description that is printed when
  // that row fails.
  struct Case {
    const char* what;
    bool builtInPage;
    WebCompositingMode displayMode;
    bool softwareRendering;
    WebCompositingMode expected;
  };
  // Only the first row changes the display's mode (on becomes off). Every other row returns
  // displayMode unchanged.
  const Case cases[] = {
      {"built-in page, software rendering, display mode on", true, WebCompositingMode::on, true, WebCompositingMode::off},
      {"built-in page, software rendering, display mode off", true, WebCompositingMode::off, true, WebCompositingMode::off},
      {"built-in page with a graphics processor keeps the mode on", true, WebCompositingMode::on, false, WebCompositingMode::on},
      {"built-in page with a graphics processor, display without a compositor", true, WebCompositingMode::off, false,
       WebCompositingMode::off},
      {"an address on software rendering keeps the mode on (3D transforms need it)", false, WebCompositingMode::on, true,
       WebCompositingMode::on},
      {"an address, display without a compositor", false, WebCompositingMode::off, true, WebCompositingMode::off},
      {"an address with a graphics processor", false, WebCompositingMode::on, false, WebCompositingMode::on},
  };
  for (const auto& c : cases) {
    // Streaming c.what names the failing row, because every row runs in this one test.
    EXPECT_EQ(compositingModeForPage(c.builtInPage, c.displayMode, c.softwareRendering), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace orvelle
