#include "Playback/Linux/GioFolderWatcher.h"

#include <gio/gio.h>

#include <memory>

#include "Platform/GLibHandles.h"

namespace orvelle {

namespace {

struct FolderWatch {
  std::function<void()> changed;
  // Last, so the handler is gone before the callback it calls.
  GObjectPtr<GFileMonitor> monitor;
  SignalConnection connection;
};

void onChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
  switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
    case G_FILE_MONITOR_EVENT_RENAMED:
      break;
    default:
      return;  // a file's contents or attributes: the list stays the same
  }
  // Copied: the callback may end this very watch.
  auto changed = static_cast<FolderWatch*>(data)->changed;
  if (changed) changed();
}

}  // namespace

Subscription GioFolderWatcher::watch(const std::string& folder, std::function<void()> changed) {
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
  GErrorOut error;
  auto monitor = GObjectPtr<GFileMonitor>::adopt(g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, error.out()));
  if (!monitor) {
    log_.error("cannot watch playlist folder " + folder + " (" + error.message() + "); files added later are not seen");
    return {};
  }
  auto watch = std::make_shared<FolderWatch>();
  watch->changed = std::move(changed);
  watch->monitor = std::move(monitor);
  watch->connection = connectSignal(watch->monitor.get(), "changed", onChanged, watch.get());
  return Subscription([watch]() mutable {
    watch->connection.disconnect();
    g_file_monitor_cancel(watch->monitor.get());
    watch.reset();
  });
}

}  // namespace orvelle
