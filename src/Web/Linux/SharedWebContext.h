#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ObserverList.h"
#include "Foundation/ProcessIdentifiers.h"
#include "Platform/GLibHandles.h"
#include "Web/Linux/FileReadQuestionService.h"
#include "Web/Linux/LocalMediaServer.h"
#include "Web/SettledPages.h"
#include "Web/WebCompositingMode.h"

namespace orvelle {

// The one web engine context every wallpaper renderer shares: a persistent
// website data store (cookies, local storage, caches) so pages keep their
// state across restarts and between displays, and the web process sandbox.
// How much memory one web process may take before the engine ends it; the
// renderer then recovers as from a crash. Checked every `pollIntervalInSeconds`:
// each check has the web process read its whole /proc/self/smaps (≈ 15 ms of
// a core), which every 5 s was the larger part of what a still wallpaper cost.
// The engine's own default; a leak is caught within half a minute.
struct WebProcessMemoryLimits {
  unsigned megabytes = 2048;
  double pollIntervalInSeconds = 30;
};

// A wallpaper never downloads: a download the engine starts anyway (a link
// with a download attribute, say) is cancelled before it writes anything.
class SharedWebContext {
 public:
  // Data under `dataDirectory` (cookies in "cookies.sqlite" there), caches under
  // `cacheDirectory`. The sandbox is on unless ORVELLE_DISABLE_WEB_SANDBOX=1.
  SharedWebContext(const std::string& dataDirectory, const std::string& cacheDirectory, WebProcessMemoryLimits limits = WebProcessMemoryLimits());
  // $XDG_DATA_HOME/tech.brackwell.Orvelle/WebKit and $XDG_CACHE_HOME/tech.brackwell.Orvelle/WebKit.
  SharedWebContext();

  SharedWebContext(const SharedWebContext&) = delete;
  SharedWebContext& operator=(const SharedWebContext&) = delete;

  [[nodiscard]] WebKitWebContext* get() const { return context_.get(); }
  [[nodiscard]] const std::string& dataDirectory() const { return dataDirectory_; }
  [[nodiscard]] const std::string& cacheDirectory() const { return cacheDirectory_; }
  [[nodiscard]] bool isSandboxEnabled() const;
  // Whether contexts made in this process put web processes in the sandbox.
  [[nodiscard]] static bool sandboxRequested();

  // The engine has no call that names the processes serving this context, so
  // the program hands in a finder (it reads /proc); without one none are known.
  void setWebProcessFinder(std::function<ProcessIdentifiers()> finder) { webProcessFinder_ = std::move(finder); }
  [[nodiscard]] ProcessIdentifiers webProcessIdentifiers() const { return webProcessFinder_ ? webProcessFinder_() : ProcessIdentifiers{}; }

  // Stops the processes of paused pages that keep working; renderers built
  // afterwards take part. It must outlive them. None: nothing is stopped.
  void setSettledPages(SettledPages* freezer) { settledPages_ = freezer; }
  [[nodiscard]] SettledPages* settledPages() const { return settledPages_; }

  // A page's settings get the compositing mode now and each later one, while
  // the subscription lives; `changed` runs after each change. The engine
  // takes a new mode only with the next document, so the page reloads then.
  [[nodiscard]] Subscription followCompositingMode(WebKitSettings* settings, std::function<void()> changed);
  void setCompositingMode(WebCompositingMode mode);
  [[nodiscard]] WebCompositingMode compositingMode() const { return compositingMode_; }

  // Where the built-in media viewer page lives (a file address): that page may
  // read the one video or picture it shows. Takes effect for web processes
  // started afterwards, so it is set before the first page loads.
  void setMediaViewerAddress(const std::optional<std::string>& address) { mediaViewerAddress_ = address; }
  [[nodiscard]] const std::optional<std::string>& mediaViewerAddress() const { return mediaViewerAddress_; }
  // The address the viewer reads the person's video or picture at `path`
  // through (started on first use); none when it cannot be served.
  [[nodiscard]] std::optional<std::string> mediaAddressFor(const std::string& path);
  // The folder holding the web process module that keeps file pages to their
  // own folder: ORVELLE_WEB_EXTENSIONS_DIR, else the build tree's when this
  // program was built there, else the installed one.
  static std::string webExtensionsDirectory();

  static std::string defaultDataDirectory();
  static std::string defaultCacheDirectory();

  // Pages of this context share one web process: a page made while another
  // lives is related to it (the engine then serves both from that page's
  // process, ≈ 40 MiB less per extra display). A crash then ends every page
  // at once and each recovers by loading its address again, which joins the
  // first page's new process. ORVELLE_WEB_PROCESS_PER_PAGE=1: a process each.
  [[nodiscard]] bool sharesWebProcess() const { return sharesWebProcess_; }
  // The live page a new one is made related to; none when it gets a process of its own.
  [[nodiscard]] WebKitWebView* pageToShareProcessWith() const;
  void addPage(WebKitWebView* view);
  void removePage(WebKitWebView* view);
  // No other page of this context lives, so none can be using its process.
  [[nodiscard]] bool isOnlyPage(WebKitWebView* view) const;

 private:
  std::string dataDirectory_;
  std::string cacheDirectory_;
  std::optional<std::string> mediaViewerAddress_;
  std::unique_ptr<LocalMediaServer> mediaServer_;
  FileReadQuestionService fileQuestions_;
  std::function<ProcessIdentifiers()> webProcessFinder_;
  SettledPages* settledPages_ = nullptr;
  WebCompositingMode compositingMode_ = WebCompositingMode::on;
  bool sharesWebProcess_ = true;
  // Not owned: each renderer adds its view and removes it before it goes.
  std::vector<WebKitWebView*> pages_;
  ObserverList<WebCompositingMode> compositingFollowers_;
  GObjectPtr<WebKitWebsiteDataManager> dataManager_;
  GObjectPtr<WebKitWebContext> context_;
  SignalConnection downloadStarted_;
  SignalConnection initializeWebExtensions_;
};

}  // namespace orvelle
