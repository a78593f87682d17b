#include "Web/ExternalAddressLauncher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using Outcome = ExternalAddressLauncher::Outcome;
using testing::CapturingLogSink;
using testing::ManualScheduler;

class ExternalAddressLauncherTests : public ::testing::Test {
 protected:
  CapturingLogSink log;
  ManualScheduler scheduler;
  testing::RecordingUrlOpener opener;
  ExternalAddressLauncher launcher{opener, scheduler};
};

TEST_F(ExternalAddressLauncherTests, OnlyClickedWebAndMailAddressesLeave) {
  struct Case {
    const char* address;
    bool clicked;
    Outcome expected;
  };
  const Case cases[] = {
      {"https://example.com/", true, Outcome::opened},
      {"HTTP://example.com/a?b#c", true, Outcome::opened},
      {"mailto:someone@example.com", true, Outcome::opened},
      {"https://example.com/", false, Outcome::notClickedByThePerson},
      {"mailto:someone@example.com", false, Outcome::notClickedByThePerson},
      {"x-unknown:payload", true, Outcome::schemeNotAllowed},
      {"orvelle:open", true, Outcome::schemeNotAllowed},
      {"file:///etc/passwd", true, Outcome::schemeNotAllowed},
      {"javascript:alert(1)", true, Outcome::schemeNotAllowed},
      {"ftp://example.com/", true, Outcome::schemeNotAllowed},
      {"https:no-host", true, Outcome::schemeNotAllowed},
      {"", true, Outcome::schemeNotAllowed},
  };
  for (const auto& c : cases) {
    ExternalAddressLauncher fresh{opener, scheduler};
    opener.opened.clear();
    EXPECT_EQ(fresh.open(c.address, c.clicked), c.expected) << c.address;
    EXPECT_EQ(opener.opened, c.expected == Outcome::opened ? std::vector<std::string>{c.address} : std::vector<std::string>{})
        << c.address;
  }
}

TEST_F(ExternalAddressLauncherTests, NoMoreThanThreeAMinute) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(launcher.open("https://example.com/" + std::to_string(i), true), Outcome::opened);
  scheduler.advance(30s);
  EXPECT_EQ(launcher.open("https://example.com/3", true), Outcome::tooMany);
  EXPECT_EQ(opener.opened.size(), 3u);
  // A minute after the first three, there is room again, for three more.
  scheduler.advance(30s);
  for (int i = 4; i < 7; ++i) EXPECT_EQ(launcher.open("https://example.com/" + std::to_string(i), true), Outcome::opened);
  EXPECT_EQ(launcher.open("https://example.com/7", true), Outcome::tooMany);
  EXPECT_EQ(opener.opened.size(), 6u);

  // The window slides: each launch frees its own place a minute later.
  scheduler.advance(40s);
  EXPECT_EQ(launcher.open("https://example.com/8", true), Outcome::tooMany);
  scheduler.advance(20s);
  EXPECT_EQ(launcher.open("https://example.com/9", true), Outcome::opened);
}

TEST_F(ExternalAddressLauncherTests, RefusalsAreLoggedOnceAMinuteHoweverOftenAPageTries) {
  for (int i = 0; i < 100; ++i) launcher.open("x-unknown:payload", false);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"refused to open x-unknown:payload outside the wallpaper: the page asked without a click"}));
  EXPECT_EQ(log.records[0].level, LogLevel::error);
  scheduler.advance(60s);
  launcher.open("orvelle:open", true);
  EXPECT_EQ(log.messages().back(),
            "refused to open orvelle:open outside the wallpaper: only web and mail addresses leave the wallpaper");
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(ExternalAddressLauncherTests, PendingTimersEndWithTheLauncher) {
  {
    ExternalAddressLauncher shortLived{opener, scheduler};
    shortLived.open("https://example.com/", true);
    shortLived.open("x:y", false);
  }
  EXPECT_TRUE(scheduler.pendingTimers().empty());
}

}  // namespace
}  // namespace orvelle
