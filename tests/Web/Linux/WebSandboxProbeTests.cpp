// Whether the web page sandbox can be made, asked of the real bubblewrap, and
// what the real program does where it cannot.

#include "Web/Linux/WebSandboxProbe.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "App/Linux/OrvelleApp.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/OrvelleProcessHarness.h"
#include "fixtures/RequiredEnvironment.h"

namespace orvelle {
namespace {

using testing::ChildProcess;
using testing::OrvelleProcessHarness;

constexpr double deadline = 60;
const std::string restrictedRunner = std::string(ORVELLE_TEST_SOURCE_DIR) + "/Web/Linux/without-user-namespaces";

TEST(WebSandboxProbeTests, TheSandboxCanBeMadeWhereNamespacesAreAllowed) {
  EXPECT_EQ(WebSandboxProbe().problem(), std::nullopt);
}

TEST(WebSandboxProbeTests, AMissingBubblewrapIsNamedUnlessTheSandboxIsTurnedOff) {
  const auto problem = WebSandboxProbe("/nonexistent/bwrap").problem();
  ASSERT_TRUE(problem.has_value());
  EXPECT_NE(problem->find("install the package bubblewrap"), std::string::npos) << *problem;

  g_setenv("ORVELLE_DISABLE_WEB_SANDBOX", "1", TRUE);
  EXPECT_EQ(WebSandboxProbe("/nonexistent/bwrap").problem(), std::nullopt);
  g_unsetenv("ORVELLE_DISABLE_WEB_SANDBOX");
}

TEST(WebSandboxProbeTests, WithoutUserNamespacesTheProgramSaysWhatToChangeAndExits) {
  if (geteuid() != 0) return testing::skipOrFailWithoutEnvironment("mapping a second user into a namespace needs root");
  OrvelleProcessHarness harness;
  auto environment = harness.privateEnvironment();
  // Nothing a web process would need: the program must stop before it asks for one.
  environment["DISPLAY"] = "";
  environment["WAYLAND_DISPLAY"] = "";
  ChildProcess orvelle({restrictedRunner, ORVELLE_BINARY}, environment, "orvelle");
  const auto status = orvelle.waitForExit(deadline);
  ASSERT_TRUE(status.has_value()) << "still running\n" << orvelle.standardError();
  const std::string errors = orvelle.standardError();
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << errors;
  EXPECT_EQ(WEXITSTATUS(*status), OrvelleApp::sandboxUnavailableStatus) << errors;
  // One line that says what is wrong and what to change.
  EXPECT_EQ(testing::occurrences(errors, "Orvelle cannot start"), 1) << errors;
  EXPECT_NE(errors.find("needs user namespaces"), std::string::npos) << errors;
  EXPECT_NE(errors.find("sysctl -w user.max_user_namespaces="), std::string::npos) << errors;
}

}  // namespace
}  // namespace orvelle
