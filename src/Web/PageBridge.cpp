/*
 * Builds the JavaScript text that wallpaper pages are given: a bridge object on window.orvelle
 * that holds the environment and an event hub, a script that mutes media, and a one-line call that
 * hands an event to the bridge. The bridge is made by splicing the environment's JSON between two
 * fixed halves, so that JSON must be one complete value. Events reach page handlers only through
 * __receive, and the delivery call does nothing in a document where the bridge never ran.
 */
#include "Web/PageBridge.h"

namespace orvelle {

namespace {

// Up to and including "environment: "; the environment's JSON follows.
constexpr std::string_view bridgeHead = R"js((function () {
  if (window.orvelle) { return; }
  var listeners = {};
  function markDocument() {
    if (document.documentElement) { document.documentElement.classList.add('orvelle-app'); }
  }
  var api = {
    version: 1,
    environment: )js";

// Right after the environment's JSON, from its closing comma on.
constexpr std::string_view bridgeTail = R"js(,
    isPaused: false,
    on: function (name, handler) { (listeners[name] = listeners[name] || []).push(handler); },
    off: function (name, handler) {
      var handlers = listeners[name];
      if (!handlers) { return; }
      var index = handlers.indexOf(handler);
      if (index >= 0) { handlers.splice(index, 1); }
    },
    __receive: function (name, payload) {
      if (name === 'environment') { api.environment = payload; }
      if (name === 'pause') { api.isPaused = true; }
      if (name === 'resume') { api.isPaused = false; }
      (listeners[name] || []).slice().forEach(function (handler) {
        try { handler(payload); } catch (error) { console.error(error); }
      });
      try { window.dispatchEvent(new CustomEvent('orvelle:' + name, { detail: payload })); } catch (error) {}
    }
  };
  window.orvelle = api;
  markDocument();
  document.addEventListener('DOMContentLoaded', markDocument);
})();)js";

// Wraps HTMLMediaElement.prototype.play so each element is muted and set to volume 0 just before
// it plays. A MutationObserver on the whole document also mutes every audio and video element
// whenever children are added or removed. Errors from setting muted or volume are swallowed.
constexpr std::string_view silencingScript = R"js((function () {
  function silence(element) { try { element.muted = true; element.volume = 0; } catch (error) {} }
  var originalPlay = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () { silence(this); return originalPlay.apply(this, arguments); };
  new MutationObserver(function () {
    document.querySelectorAll('audio, video').forEach(silence);
  }).observe(document, { childList: true, subtree: true });
})();)js";

}  // namespace

// Reserving the three lengths first lets the three appends share one allocation. The environment's
// JSON is inserted as it is, so "{}" yields "environment: {},\n    isPaused: false, ...".
std::string bridgeScript(std::string_view environmentJson) {
  std::string script;
  script.reserve(bridgeHead.size() + environmentJson.size() + bridgeTail.size());
  script.append(bridgeHead);
  script.append(environmentJson);
  script.append(bridgeTail);
  return script;
}

std::string mediaSilencingScript() { return std::string(silencingScript); }

// The payload is written raw as a JavaScript expression, so it must be JSON text or "null". For
// name "pause" and payload "null" the result is window.orvelle &&
// window.orvelle.__receive('pause', null); which also sets isPaused to true.
std::string eventDeliveryScript(std::string_view name, std::string_view payload) {
  std::string script = "window.orvelle && window.orvelle.__receive('";
  script.append(name);
  script.append("', ");
  script.append(payload);
  script.append(");");
  return script;
}

}  // namespace orvelle
