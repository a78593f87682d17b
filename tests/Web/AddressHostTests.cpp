#include "Web/AddressHost.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

struct HostCase {
  const char* address;
  std::optional<std::string> host;
};

TEST(AddressHostTests, HostOfAddresses) {
  const HostCase cases[] = {
      {"https://example.com/page", "example.com"},
      {"http://Example.COM:8080/x?y#z", "Example.COM"},
      {"http://user:secret@host.test/", "host.test"},
      {"http://[::1]:8080/", "::1"},
      {"http://127.0.0.1:5000", "127.0.0.1"},
      {"https://host.test?query", "host.test"},
      {"file:///home/me/page.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"data:text/html,<p>", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(addressHost(c.address), c.host) << c.address;
}

TEST(AddressHostTests, SchemeIsLowerCased) {
  EXPECT_EQ(addressScheme("FILE:///a"), "file");
  EXPECT_EQ(addressScheme("https://a.b"), "https");
  EXPECT_EQ(addressScheme("/just/a/path"), std::nullopt);
  EXPECT_EQ(addressScheme("1http://x"), std::nullopt);
}

TEST(AddressHostTests, FolderDropsTheLastComponent) {
  EXPECT_EQ(addressFolder("file:///a/b/page.html"), "file:///a/b/");
  EXPECT_EQ(addressFolder("file:///a/b/page.html?x=/y#z"), "file:///a/b/");
  EXPECT_EQ(addressFolder("file:///a/b/"), "file:///a/b/");
}

}  // namespace
}  // namespace orvelle
