// The shared context hands the compositing mode to every page, and a page
// reloads when the mode changes: the engine keeps a live page's mode until
// its next document, so without the reload a page composited while a
// compositing manager ran would keep leaving holes after it stopped.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/LoopbackHttpServer.h"
#include "fixtures/MainLoop.h"
#include "fixtures/RequiredEnvironment.h"
#include "Web/Linux/SharedWebContext.h"
#include "Web/Linux/WebWallpaperRenderer.h"

namespace orvelle {
namespace {

constexpr double deadline = 30;

WebKitHardwareAccelerationPolicy policyOf(const WebWallpaperRenderer& renderer) {
  return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(renderer.webView()));
}

class WebCompositingModeFollowingTests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) return testing::skipOrFailWithoutEnvironment("no display for GTK");
    server_.setPage("/still", "<!doctype html><body style=\"background:#c8147e\"></body>");
    context_ = std::make_unique<SharedWebContext>(folder_.file("data"), folder_.file("cache"));
  }

  std::unique_ptr<WebWallpaperRenderer> makeRenderer() {
    WallpaperEnvironment environment;
    environment.screenWidth = 640;
    environment.screenHeight = 480;
    environment.displayIdentifier = "TEST-DISPLAY";
    return std::make_unique<WebWallpaperRenderer>(*context_, environment, std::nullopt, scheduler_, launcher_);
  }

  testing::TemporaryFolder folder_;
  testing::LoopbackHttpServer server_;
  testing::ManualScheduler scheduler_;
  testing::RecordingUrlOpener opener_;
  ExternalAddressLauncher launcher_{opener_, scheduler_};
  std::unique_ptr<SharedWebContext> context_;
};

TEST_F(WebCompositingModeFollowingTests, PagesTakeTheModeAndReloadWhenItChanges) {
  context_->setCompositingMode(WebCompositingMode::off);
  auto renderer = makeRenderer();
  // Made after the choice: the page starts with it.
  EXPECT_EQ(policyOf(*renderer), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  gtk_container_add(GTK_CONTAINER(window), renderer->container());
  gtk_widget_show_all(window);
  renderer->load(server_.address("/still"));
  ASSERT_TRUE(testing::spinUntil([&] { return renderer->core().hasFinishedLoadingContent(); }, deadline));

  testing::CapturingLogSink log;
  context_->setCompositingMode(WebCompositingMode::on);
  EXPECT_EQ(policyOf(*renderer), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_TRUE(testing::spinUntil([&] { return server_.requestCount("/still") == 2; }, deadline)) << "the page did not reload";
  EXPECT_EQ(log.count("reloading wallpaper"), 1);

  // The same mode again changes nothing.
  context_->setCompositingMode(WebCompositingMode::on);
  EXPECT_EQ(log.count("reloading wallpaper"), 1);

  // A page gone no longer follows; the others still do.
  auto second = makeRenderer();
  EXPECT_EQ(policyOf(*second), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  second.reset();
  context_->setCompositingMode(WebCompositingMode::off);
  EXPECT_EQ(policyOf(*renderer), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_TRUE(testing::spinUntil([&] { return server_.requestCount("/still") == 3; }, deadline)) << "the page did not reload";
  EXPECT_EQ(log.count("reloading wallpaper"), 2);

  gtk_container_remove(GTK_CONTAINER(window), renderer->container());
  renderer.reset();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace orvelle
