/*
 * Drives LaunchAtLoginConfigurator::setEnabled against a fake login-item service, with one
 * parameterised case per starting status, request and injected failure. Each case checks that
 * exactly one service call was made and exactly one preferences log line was written, at info on
 * success or error on failure. It also checks that status() and isEnabled() afterwards report what
 * the service really holds. When the call fails, the status keeps its earlier value instead of the
 * requested one.
 */
#include "Services/LaunchAtLoginConfigurator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/FakeLoginItemService.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::FakeLoginItemService;

// before seeds the fake's current status, and failure, when set, makes the next service call fail
// with that text. call, level and line describe the single expected call and log record, and after
// is the status expected once setEnabled returns.
struct SetCase {
  const char* name;
  LoginItemStatus before;
  bool requested;
  std::optional<std::string> failure;
  const char* call;
  LogLevel level;
  const char* line;
  LoginItemStatus after;
};
// Lets gtest print a parameter by its name in test output and failure messages instead of dumping
// the struct's bytes.
void PrintTo(const SetCase& example, std::ostream* out) { *out << example.name; }

class LaunchAtLoginConfiguratorTests : public ::testing::TestWithParam<SetCase> {};

TEST_P(LaunchAtLoginConfiguratorTests, LogsExactlyOneLineAndTheStatusTellsTheTruth) {
  const auto& example = GetParam();
  CapturingLogSink log;
  FakeLoginItemService service;
  service.current = example.before;
  service.nextFailure = example.failure;
  LaunchAtLoginConfigurator configurator(service);
  configurator.setEnabled(example.requested);
  // Exactly one call is expected even when it fails, so a failure is not retried.
  EXPECT_EQ(service.calls, (std::vector<std::string>{example.call}));
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].category, LogCategory::preferences);
  EXPECT_EQ(log.records[0].level, example.level);
  EXPECT_EQ(log.records[0].message, example.line);
  EXPECT_EQ(configurator.status(), example.after);
  // isEnabled is true only for enabled. A disabled entry, one the person switched off, counts as
  // off, and requesting true over it calls register again.
  EXPECT_EQ(configurator.isEnabled(), example.after == LoginItemStatus::enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchAtLoginConfiguratorTests,
    ::testing::Values(
        SetCase{"register", LoginItemStatus::notRegistered, true, std::nullopt, "register", LogLevel::info, "launch-at-login registered",
                LoginItemStatus::enabled},
        SetCase{"register over an entry the person disabled", LoginItemStatus::disabled, true, std::nullopt, "register", LogLevel::info,
                "launch-at-login registered", LoginItemStatus::enabled},
        SetCase{"unregister", LoginItemStatus::enabled, false, std::nullopt, "unregister", LogLevel::info,
                "launch-at-login unregistered", LoginItemStatus::notRegistered},
        SetCase{"failed registration", LoginItemStatus::notRegistered, true, "Permission denied", "register", LogLevel::error,
                "failed to set launch-at-login to true: Permission denied", LoginItemStatus::notRegistered},
        SetCase{"failed unregistration", LoginItemStatus::enabled, false, "Is a directory", "unregister", LogLevel::error,
                "failed to set launch-at-login to false: Is a directory", LoginItemStatus::enabled}));

}  // namespace
}  // namespace orvelle
