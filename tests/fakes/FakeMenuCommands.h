/*
 * Records each menu command as a commands.-prefixed journal entry; only a reference is held, so
 * the test's journal must outlive this fake.
 */
#pragma once

#include "App/MenuCommands.h"
#include "fakes/CallJournal.h"

namespace orvelle::testing {

// Records what the menu opened or ended.
class FakeMenuCommands final : public MenuCommands {
 public:
  explicit FakeMenuCommands(CallJournal& journal) : journal_(journal) {}

  void showAboutPanel() override { journal_.record("commands.showAboutPanel"); }
  void showSettings() override { journal_.record("commands.showSettings"); }
  void quit() override { journal_.record("commands.quit"); }

 private:
  CallJournal& journal_;
};

}  // namespace orvelle::testing
