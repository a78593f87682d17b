/*
 * Stands in for the package manager: each request stores its callbacks in public fields and
 * returns at once. The test later completes the request with answerAvailability(), answerSearch()
 * or finishInstall(). Only one request of each kind is held, and a new one replaces the stored
 * callback. cancel() drops the search and install callbacks but keeps the availability one.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Services/PackageUpdating.h"

namespace orvelle::testing {

// A package manager the test answers for: requests wait until the test
// completes them.
class FakePackageUpdating final : public PackageUpdating {
 public:
  void determineAvailability(std::function<void(std::optional<UpdatesUnavailable>)> completion) override {
    availabilityCompletion = std::move(completion);
  }
  void findUpdate(std::function<void(UpdateSearchResult)> completion) override {
    ++searches;
    // Runs after searches is counted and before the new completion is stored, so the hook still
    // sees the previous searchCompletion.
    if (onFindUpdate) onFindUpdate();
    searchCompletion = std::move(completion);
  }
  void install(const AvailableUpdate& update, std::function<void(double)> progress,
               std::function<void(std::optional<std::string>)> completion) override {
    installed.push_back(update);
    installProgress = std::move(progress);
    installCompletion = std::move(completion);
  }

  // Like the real one, a cancelled request never completes.
  void cancel() override {
    ++cancellations;
    searchCompletion = nullptr;
    installProgress = nullptr;
    installCompletion = nullptr;
  }

  // std::exchange clears the stored callback before calling it, so the callback can issue a new
  // request that stores a fresh one; with nothing stored the call throws std::bad_function_call.
  void answerAvailability(std::optional<UpdatesUnavailable> reason) { std::exchange(availabilityCompletion, nullptr)(std::move(reason)); }
  void answerSearch(UpdateSearchResult result) { std::exchange(searchCompletion, nullptr)(std::move(result)); }
  void finishInstall(std::optional<std::string> failure) { std::exchange(installCompletion, nullptr)(std::move(failure)); }

  std::function<void(std::optional<UpdatesUnavailable>)> availabilityCompletion;
  std::function<void(UpdateSearchResult)> searchCompletion;
  std::function<void()> onFindUpdate;
  std::function<void(double)> installProgress;
  std::function<void(std::optional<std::string>)> installCompletion;
  int searches = 0;
  int cancellations = 0;
  std::vector<AvailableUpdate> installed;
};

}  // namespace orvelle::testing
