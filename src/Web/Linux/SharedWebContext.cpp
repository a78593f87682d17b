/*
 * Builds and holds the single WebKit context the renderers share. It sets up a website data
 * manager rooted in private directories, memory limits that end a runaway web process, a handler
 * that cancels downloads, and the sandbox, with the module folder and the question-socket folder
 * opened to it. At each web process start, the initialize-web-extensions handler gives that
 * process the media viewer's file path and the question socket path, and gives the question
 * service the same viewer path. Pages register themselves so that new ones can join the first
 * page's process, and compositing changes are pushed to the settings of every following page.
 */
#include "Web/Linux/SharedWebContext.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Log.h"
#include "Platform/XdgPaths.h"
#include "Web/FileReadScope.h"
#include "Web/RefusedFileMessage.h"

namespace orvelle {

namespace {

void refuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // The download is cancelled before anything is logged; in the log its address is cut to 200
  // characters.
  webkit_download_cancel(download);
  const char* uri = nullptr;
  if (WebKitURIRequest* request = webkit_download_get_request(download)) uri = webkit_uri_request_get_uri(request);
  Logger(LogCategory::webrendering).error("refused a download, a wallpaper only shows pages: " +
                                          std::string(uri ? uri : "").substr(0, 200));
}

// On is the engine's default: layers composited in a buffer of its own.
WebKitHardwareAccelerationPolicy accelerationPolicy(WebCompositingMode mode) {
  // Off maps to never accelerating, so pages draw without compositing.
  return mode == WebCompositingMode::on ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

bool holdsScopeModule(const std::string& folder) {
  GCharPtr path(g_build_filename(folder.c_str(), fileReadScopeExtensionName, nullptr));
  // Only a regular file with that name counts; a folder of that name, or no file at all, does not.
  return g_file_test(path.get(), G_FILE_TEST_IS_REGULAR);
}

}  // namespace

std::string SharedWebContext::webExtensionsDirectory() {
  // The environment variable wins even when the module is not in that folder; the build tree is
  // chosen only when it holds the module.
  if (const char* overridden = g_getenv("ORVELLE_WEB_EXTENSIONS_DIR")) return overridden;
  if (holdsScopeModule(ORVELLE_BUILD_WEB_EXTENSIONS_DIR)) return ORVELLE_BUILD_WEB_EXTENSIONS_DIR;
  return ORVELLE_INSTALLED_WEB_EXTENSIONS_DIR;
}

std::string SharedWebContext::defaultDataDirectory() { return xdg::applicationDataDirectory() / "WebKit"; }
std::string SharedWebContext::defaultCacheDirectory() { return xdg::applicationCacheDirectory() / "WebKit"; }

SharedWebContext::SharedWebContext() : SharedWebContext(defaultDataDirectory(), defaultCacheDirectory()) {}

SharedWebContext::SharedWebContext(const std::string& dataDirectory, const std::string& cacheDirectory, WebProcessMemoryLimits limits)
    : dataDirectory_(dataDirectory), cacheDirectory_(cacheDirectory) {
  // Both folders are created with any missing parents and are readable only by their owner (0700).
  g_mkdir_with_parents(dataDirectory_.c_str(), 0700);
  g_mkdir_with_parents(cacheDirectory_.c_str(), 0700);
  dataManager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dataDirectory_.c_str(), "base-cache-directory", cacheDirectory_.c_str(), nullptr));

  // Without a kill threshold a runaway page takes all the memory there is.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, limits.megabytes);
  webkit_memory_pressure_settings_set_poll_interval(memory, limits.pollIntervalInSeconds);
  // With a threshold of 1.0 the process is ended once it reaches the full limit, 2048 MB with the
  // default limits.
  webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
  context_ = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dataManager_.get(), "memory-pressure-settings", memory, nullptr)));
  webkit_memory_pressure_settings_free(memory);
  // The handler gets no user data, since it needs nothing of this object.
  downloadStarted_ = connectSignal(context_.get(), "download-started", refuseDownload, nullptr);
  // Each web process loads the module that keeps file pages to their folder.
  initializeWebExtensions_ = connectSignal(
      context_.get(), "initialize-web-extensions", +[](WebKitWebContext* context, gpointer data) {
        // Runs at each web process start, so the viewer address read here is whatever is set at
        // that moment.
        auto* self = static_cast<SharedWebContext*>(data);
        const auto folder = webExtensionsDirectory();
        // A missing module is reported but does not stop anything; the directory is still set.
        if (!holdsScopeModule(folder)) {
          Logger(LogCategory::webrendering).fault("web process module " + std::string(fileReadScopeExtensionName) + " not found in " +
                                                  folder + "; file pages cannot be kept to their folder");
        }
        webkit_web_context_set_web_extensions_directory(context, folder.c_str());
        std::string viewerPath;
        // With no viewer address, or one that is not a file address, the path is empty, and both
        // the service and the module get that empty path.
        if (self->mediaViewerAddress_) viewerPath = filePathOfAddress(*self->mediaViewerAddress_).value_or("");
        self->fileQuestions_.setMediaViewerPath(viewerPath);
        webkit_web_context_set_web_extensions_initialization_user_data(
            context, g_variant_new("(ss)", viewerPath.c_str(), self->fileQuestions_.socketPath().c_str()));
      }, this);

  GCharPtr cookies(g_build_filename(dataDirectory_.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(dataManager_.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  // Must be decided before the first web process starts.
  const bool sandbox = sandboxRequested();
  webkit_web_context_set_sandbox_enabled(context_.get(), sandbox);
  // The sandboxed web process sees only what it is given: the module's folder.
  if (const auto modules = webExtensionsDirectory(); sandbox && g_file_test(modules.c_str(), G_FILE_TEST_IS_DIR)) {
    // TRUE opens the folder read-only, and only when the folder exists.
    webkit_web_context_add_path_to_sandbox(context_.get(), modules.c_str(), TRUE);
  }
  // And the socket where it asks the program about links in a page's folder.
  if (sandbox && !fileQuestions_.folder().empty()) {
    webkit_web_context_add_path_to_sandbox(context_.get(), fileQuestions_.folder().c_str(), TRUE);
  }
  if (!sandbox) Logger(LogCategory::webrendering).info("web process sandbox disabled by ORVELLE_DISABLE_WEB_SANDBOX");
  // Only the exact value "1" turns sharing off.
  if (const char* perPage = g_getenv("ORVELLE_WEB_PROCESS_PER_PAGE"); perPage && std::strcmp(perPage, "1") == 0) {
    sharesWebProcess_ = false;
    Logger(LogCategory::webrendering).info("a web process for each page, as ORVELLE_WEB_PROCESS_PER_PAGE asks");
  }
}

WebKitWebView* SharedWebContext::pageToShareProcessWith() const {
  // Always the oldest registered page, so every new page joins that page's process while it lives.
  return sharesWebProcess_ && !pages_.empty() ? pages_.front() : nullptr;
}

void SharedWebContext::addPage(WebKitWebView* view) { pages_.push_back(view); }

void SharedWebContext::removePage(WebKitWebView* view) { std::erase(pages_, view); }

bool SharedWebContext::isOnlyPage(WebKitWebView* view) const {
  // Also true when no page is registered.
  return std::all_of(pages_.begin(), pages_.end(), [view](WebKitWebView* page) { return page == view; });
}

bool SharedWebContext::sandboxRequested() {
  const char* value = g_getenv("ORVELLE_DISABLE_WEB_SANDBOX");
  // Any value other than "1", or no value at all, keeps the sandbox on.
  return !(value && std::strcmp(value, "1") == 0);
}

Subscription SharedWebContext::followCompositingMode(WebKitSettings* settings, std::function<void()> changed) {
  // The current mode is applied at once, before any later change arrives.
  webkit_settings_set_hardware_acceleration_policy(settings, accelerationPolicy(compositingMode_));
  return compositingFollowers_.add(
      [settings = GObjectPtr<WebKitSettings>::retain(settings), changed = std::move(changed)](WebCompositingMode mode) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(), accelerationPolicy(mode));
        if (changed) changed();
      });
}

void SharedWebContext::setCompositingMode(WebCompositingMode mode) {
  // Setting the same mode again notifies no one, so pages do not reload for nothing.
  if (mode == compositingMode_) return;
  compositingMode_ = mode;
  compositingFollowers_.notify(mode);
}

std::optional<std::string> SharedWebContext::mediaAddressFor(const std::string& path) {
  // Made on first use and then kept; if it failed to start, addressFor keeps giving none.
  if (!mediaServer_) mediaServer_ = std::make_unique<LocalMediaServer>();
  return mediaServer_->addressFor(path);
}

// Asks the engine rather than sandboxRequested, so the answer is what was actually set on this
// context.
bool SharedWebContext::isSandboxEnabled() const { return webkit_web_context_get_sandbox_enabled(context_.get()); }

}  // namespace orvelle
