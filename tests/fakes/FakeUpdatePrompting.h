/*
 * Three fakes for the update flow. The prompt logs each message as a short text line and keeps the
 * latest answer callback. The notifier keeps each notified update and the last activation
 * callback. The restarter only counts restarts. askToInstall() and offerRestart() share one
 * pendingAnswer, so a second question replaces an unanswered first.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Services/UpdatePrompting.h"

namespace orvelle::testing {

// Records what the person would see; the test gives the answers.
class FakeUpdatePrompt final : public UpdatePrompting {
 public:
  void askToInstall(const AvailableUpdate& update, std::function<void(bool)> answer) override {
    shown.push_back("ask " + update.newVersion);
    pendingAnswer = std::move(answer);
  }
  void showProgress(const AvailableUpdate& update, double fraction) override {
    // The fraction is scaled to a percent and truncated: 0.456 is logged as 45.
    shown.push_back("progress " + update.newVersion + " " + std::to_string(static_cast<int>(fraction * 100)));
  }
  void offerRestart(const AvailableUpdate& update, std::function<void(bool)> answer) override {
    shown.push_back("restart? " + update.newVersion);
    pendingAnswer = std::move(answer);
  }
  void showUpToDate(const std::string& installedVersion) override { shown.push_back("up to date " + installedVersion); }
  void showFailure(const std::string& message) override { shown.push_back("failure " + message); }

  // Clears pendingAnswer before calling it, so the answer can ask a new question.
  void answer(bool yes) { std::exchange(pendingAnswer, nullptr)(yes); }

  std::vector<std::string> shown;
  std::function<void(bool)> pendingAnswer;
};

class FakeUpdateNotifier final : public UpdateNotifying {
 public:
  void notifyUpdateAvailable(const AvailableUpdate& update, std::function<void()> onActivated) override {
    notified.push_back(update);
    activate = std::move(onActivated);
  }
  std::vector<AvailableUpdate> notified;
  std::function<void()> activate;
};

class FakeRestarter final : public ApplicationRestarting {
 public:
  void restart() override { ++restarts; }
  int restarts = 0;
};

}  // namespace orvelle::testing
