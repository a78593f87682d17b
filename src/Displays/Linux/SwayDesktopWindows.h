#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Displays/DesktopWindowsProviding.h"
#include "Foundation/Log.h"
#include "Foundation/ObserverList.h"
#include "Foundation/Scheduler.h"
#include "Platform/GLibHandles.h"

namespace orvelle {

// The application windows of a sway session, from sway's own IPC: its tree
// says of every window whether it is full-screen, where it is and whether it
// is on a workspace shown now; window and workspace events say when to read
// the tree again (outputs changing reach the coordinator through GDK). (The compositors' shared foreign-toplevel protocol
// tells outputs and states but not workspaces: sway 1.7 keeps windows of a
// hidden workspace "on" their output there.)
class SwayDesktopWindows final : public DesktopWindowsProviding {
 public:
  // None when nothing answers as sway at `socketPath`.
  static std::unique_ptr<SwayDesktopWindows> connect(const std::string& socketPath, Scheduler& scheduler);
  ~SwayDesktopWindows() override;
  SwayDesktopWindows(const SwayDesktopWindows&) = delete;
  SwayDesktopWindows& operator=(const SwayDesktopWindows&) = delete;

  [[nodiscard]] std::vector<DesktopWindow> windows() const override { return windows_; }
  [[nodiscard]] Subscription observeChanges(std::function<void()> action) override;

  // The windows a reply to GET_TREE describes; ours are those of `ownProcess`.
  static std::vector<DesktopWindow> windowsInTree(const std::string& treeJson, long ownProcess);

 private:
  SwayDesktopWindows(GObjectPtr<GSocketConnection> events, GObjectPtr<GSocketConnection> requests, Scheduler& scheduler);
  static gboolean onEvents(GSocket* socket, GIOCondition condition, gpointer data);
  void scheduleRead();
  void read();

  GObjectPtr<GSocketConnection> events_;
  GObjectPtr<GSocketConnection> requests_;
  Scheduler& scheduler_;
  std::vector<DesktopWindow> windows_;
  // Event bytes not yet making up a whole message.
  std::string pending_;
  ObserverList<> observers_;
  Logger log_{LogCategory::desktopwindows};
  ScheduledTaskHandle read_;
  GSource* eventSource_ = nullptr;
};

}  // namespace orvelle
