#include "Displays/DesktopHandlerExemption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/InMemoryUserDefaults.h"

namespace orvelle {
namespace {

using Names = std::vector<std::string>;

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The list as a settings database holds it; the person may change it between calls.
class FakeHandlerList final : public DesktopHandlerList {
 public:
  std::optional<Names> names = Names{};
  bool writable = true;
  int writes = 0;

  [[nodiscard]] std::string description() const override { return "org.nemo.desktop ignored-desktop-handlers"; }
  [[nodiscard]] std::optional<Names> read() const override { return names; }
  bool write(const Names& replacement) override {
    if (!writable) return false;
    ++writes;
    names = replacement;
    return true;
  }
  [[nodiscard]] bool covers(const std::string& name, const std::string& ourName) const override {
    return lowercase(ourName).find(lowercase(name)) != std::string::npos;
  }
};

class DesktopHandlerExemptionTests : public ::testing::Test {
 protected:
  // The list is the fake the exemption owns; the test changes it as the person would.
  DesktopHandlerExemption& start(Names names) {
    auto list = std::make_unique<FakeHandlerList>();
    list->names = std::move(names);
    list_ = list.get();
    exemption_ = std::make_unique<DesktopHandlerExemption>(std::move(list), defaults, "orvelle");
    return *exemption_;
  }
  // A new process over the same settings (after a quit or a kill).
  DesktopHandlerExemption& restart() {
    auto list = std::make_unique<FakeHandlerList>();
    list->names = list_->names;
    list_ = list.get();
    exemption_ = std::make_unique<DesktopHandlerExemption>(std::move(list), defaults, "orvelle");
    return *exemption_;
  }
  [[nodiscard]] std::optional<std::string> record() const {
    return defaults.text(std::string(addedDesktopHandlersDefaultsKey));
  }

  testing::CapturingLogSink log;
  testing::InMemoryUserDefaults defaults;
  FakeHandlerList* list_ = nullptr;
  std::unique_ptr<DesktopHandlerExemption> exemption_;
};

struct ExemptionCase {
  const char* name;
  Names before;
  // What the list holds while Orvelle runs.
  Names whileRunning;
  // What the person changes while it runs (applied to the list before the quit).
  std::function<void(Names&)> personChanges;
  Names afterQuit;
};

void PrintTo(const ExemptionCase& example, std::ostream* out) { *out << example.name; }

class DesktopHandlerExemptionCases : public DesktopHandlerExemptionTests, public ::testing::WithParamInterface<ExemptionCase> {};

TEST_P(DesktopHandlerExemptionCases, AddsOurNameAndTakesOnlyItBack) {
  const auto& example = GetParam();
  auto& exemption = start(example.before);
  exemption.addOurName();
  EXPECT_EQ(list_->names, example.whileRunning);
  if (example.personChanges) example.personChanges(*list_->names);
  exemption.removeOurName();
  EXPECT_EQ(list_->names, example.afterQuit);
  // Quitting again, or the next run's quit, changes nothing more.
  restart().removeOurName();
  EXPECT_EQ(list_->names, example.afterQuit);
  EXPECT_EQ(list_->writes, 0) << "the next run changed the list again";
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DesktopHandlerExemptionCases,
    ::testing::Values(
        ExemptionCase{"DebiansDefault", {"conky", "csd-background"}, {"conky", "csd-background", "orvelle"}, nullptr,
                      {"conky", "csd-background"}},
        ExemptionCase{"Empty", {}, {"orvelle"}, nullptr, {}},
        // Already covered by the person's own entry (any part of our class name, any case): left alone.
        ExemptionCase{"PersonNamedUsAlready", {"conky", "Orvelle"}, {"conky", "Orvelle"}, nullptr, {"conky", "Orvelle"}},
        ExemptionCase{"PartOfOurNameCovers", {"orv"}, {"orv"}, nullptr, {"orv"}},
        ExemptionCase{"PersonAddsANameWhileItRuns", {"conky"}, {"conky", "orvelle"},
                      [](Names& names) { names.push_back("xfdesktop"); }, {"conky", "xfdesktop"}},
        ExemptionCase{"PersonAddsOurNameToo", {"conky"}, {"conky", "orvelle"},
                      [](Names& names) { names.insert(names.begin(), "orvelle"); }, {"orvelle", "conky"}},
        ExemptionCase{"PersonTakesOurNameOut", {"conky"}, {"conky", "orvelle"}, [](Names& names) { names = {"conky"}; },
                      {"conky"}}),
    [](const ::testing::TestParamInfo<ExemptionCase>& info) { return std::string(info.param.name); });

TEST_F(DesktopHandlerExemptionTests, WhatWasAddedIsRecordedBeforeTheListChanges) {
  auto& exemption = start({"conky"});
  // The list refuses the write: the record was made first, as a kill between the two would leave it.
  list_->writable = false;
  exemption.addOurName();
  EXPECT_EQ(record(), R"(["orvelle"])");
  EXPECT_TRUE(log.contains("could not add orvelle to org.nemo.desktop ignored-desktop-handlers; its desktop may take the "
                           "wallpaper for another desktop"))
      << ::testing::PrintToString(log.messages());
  list_->writable = true;
  exemption.addOurName();
  EXPECT_EQ(list_->names, (Names{"conky", "orvelle"}));
  EXPECT_EQ(record(), R"(["orvelle"])");
}

TEST_F(DesktopHandlerExemptionTests, ARunKilledBeforeItQuitIsTidiedUpByTheNextStartOrQuit) {
  start({"conky"}).addOurName();
  // Killed: no removeOurName(). The next run starts where our windows are desktop windows again…
  auto& next = restart();
  next.addOurName();
  EXPECT_EQ(list_->names, (Names{"conky", "orvelle"})) << "our name was added twice";
  next.removeOurName();
  EXPECT_EQ(list_->names, (Names{"conky"}));
  EXPECT_EQ(record(), "[]");

  // …or where they are not (a Wayland session): it only takes our name out.
  start({"conky"}).addOurName();
  restart().removeOurName();
  EXPECT_EQ(list_->names, (Names{"conky"}));
  EXPECT_TRUE(log.contains("took orvelle out of org.nemo.desktop ignored-desktop-handlers again"));
}

TEST_F(DesktopHandlerExemptionTests, AnUnreadableListOrRecordIsLoggedAndLeftAlone) {
  auto& exemption = start({});
  list_->names = std::nullopt;
  exemption.addOurName();
  EXPECT_EQ(list_->writes, 0);
  EXPECT_FALSE(record().has_value());
  EXPECT_TRUE(log.contains("could not read org.nemo.desktop ignored-desktop-handlers; its desktop may take the wallpaper "
                           "for another desktop"));

  defaults.storeText(std::string(addedDesktopHandlersDefaultsKey), R"({"not": "a list"})");
  list_->names = Names{"orvelle"};
  exemption.removeOurName();
  EXPECT_EQ(list_->names, (Names{"orvelle"})) << "a name was taken out on the word of a damaged record";
  EXPECT_TRUE(log.contains("the record of names added to org.nemo.desktop ignored-desktop-handlers is not a list of "
                           "names; it is ignored"));
}

}  // namespace
}  // namespace orvelle
