// The switch scripts/test turns on, so a test whose environment is missing
// fails there instead of passing as skipped.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fixtures/RequiredEnvironment.h"

namespace orvelle::testing {
namespace {

// Sets or removes the switch for one test and puts back what was there.
class RequirementSwitch {
 public:
  explicit RequirementSwitch(const char* value) {
    if (const char* old = std::getenv(name)) previous_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~RequirementSwitch() { previous_ ? setenv(name, previous_->c_str(), 1) : unsetenv(name); }

 private:
  static constexpr const char* name = "ORVELLE_REQUIRE_ENVIRONMENT";
  std::optional<std::string> previous_;
};

// What skipOrFailWithoutEnvironment reports, caught instead of ending this test.
void reportMissingEnvironment(const std::string& reason, ::testing::TestPartResultArray& results) {
  ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                       &results);
  skipOrFailWithoutEnvironment(reason);
}

TEST(RequiredEnvironmentTests, OnlyASetNonZeroSwitchRequiresTheEnvironment) {
  const struct {
    const char* value;
    bool required;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& entry : cases) {
    RequirementSwitch requirement(entry.value);
    EXPECT_EQ(environmentRequired(), entry.required) << (entry.value ? entry.value : "(unset)");
  }
}

TEST(RequiredEnvironmentTests, AMissingEnvironmentIsAFatalFailureWhenRequired) {
  RequirementSwitch requirement("1");
  ::testing::TestPartResultArray results;
  reportMissingEnvironment("no compositor here", results);
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.GetTestPartResult(0).fatally_failed());
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("no compositor here"), std::string::npos);
  // Reported at the caller's line, not inside the fixture.
  EXPECT_NE(std::string(results.GetTestPartResult(0).file_name()).find("RequiredEnvironmentTests.cpp"), std::string::npos);
}

TEST(RequiredEnvironmentTests, AMissingEnvironmentIsASkipOtherwise) {
  RequirementSwitch requirement(nullptr);
  ::testing::TestPartResultArray results;
  reportMissingEnvironment("no compositor here", results);
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results.GetTestPartResult(0).skipped());
  EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("no compositor here"), std::string::npos);
}

}  // namespace
}  // namespace orvelle::testing
