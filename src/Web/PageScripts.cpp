/*
 * Produces the user agent and the scripts a wallpaper page runs with: the bridge and event
 * delivery, media muting, a media controller, a wait of two animation frames, and a click watcher
 * that reports links navigating a sub-frame through the orvelleSubFrameLink handler. Most
 * functions return fixed text. bridgeScript and eventDeliveryScript splice caller text in.
 * mediaControlCall creates the controller on first use under a window global, so later calls share
 * its list of suspended elements.
 */
#include "Web/PageScripts.h"

#include <vector>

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

constexpr std::string_view silencingScript = R"js((function () {
  function silence(element) { try { element.muted = true; element.volume = 0; } catch (error) {} }
  var originalPlay = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () { silence(this); return originalPlay.apply(this, arguments); };
  new MutationObserver(function () {
    document.querySelectorAll('audio, video').forEach(silence);
  }).observe(document, { childList: true, subtree: true });
})();)js";

// Evaluates to an object, not a statement. suspend pauses each playing, unended element in the
// document and in every iframe whose document can be reached; cross-origin frames throw and are
// skipped. It records each element once. resume empties the list before restarting, so a second
// resume does nothing. It restarts only elements that are still connected and paused, and it
// swallows rejected play promises. Both return how many elements the list held.
constexpr std::string_view mediaControl = R"js((function () {
  var suspended = [];
  function visit(doc) {
    doc.querySelectorAll('audio, video').forEach(function (element) {
      if (!element.paused && !element.ended && suspended.indexOf(element) < 0) {
        suspended.push(element);
        element.pause();
      }
    });
    doc.querySelectorAll('iframe').forEach(function (frame) {
      try { if (frame.contentDocument) { visit(frame.contentDocument); } } catch (error) {}
    });
  }
  return {
    suspend: function () { visit(document); return suspended.length; },
    resume: function () {
      var resuming = suspended;
      suspended = [];
      resuming.forEach(function (element) {
        if (element.isConnected && element.paused) {
          var started = element.play();
          if (started && started.catch) { started.catch(function () {}); }
        }
      });
      return resuming.length;
    }
  };
})())js";

// The first animation frame comes with the first drawing once the page is
// visible again; the second, once that drawing is on its way to the screen.
constexpr std::string_view frameWait = R"js((function (notify) {
  return function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () { notify(); }); });
  };
}))js";

// A click on a link, the person's or the page's own, tells which frame the
// link navigates; only a navigation of the top frame can leave the wallpaper.
constexpr std::string_view subFrameLinksScript = R"js((function () {
  function isTop(frame) { return frame === window.top; }
  // The frame a named target finds, looked up from here towards the top.
  function frameNamed(name) {
    for (var place = window; ; place = place.parent) {
      try {
        var found = place.frames[name];
        if (found && found.window === found) { return found; }
      } catch (error) {}
      if (place === place.parent) { return null; }
    }
  }
  function navigatesSubFrame(link) {
    var target = link.getAttribute('target');
    if (target === null) {
      var base = document.querySelector('base[target]');
      target = base ? base.getAttribute('target') : '';
    }
    var keyword = target.toLowerCase();
    if (keyword === '' || keyword === '_self') { return !isTop(window); }
    if (keyword === '_parent') { return !isTop(window.parent); }
    if (keyword === '_top' || keyword === '_blank') { return false; }
    var named = frameNamed(target);
    return named !== null && !isTop(named);
  }
  window.addEventListener('click', function (event) {
    if (!event.target || !event.target.closest) { return; }
    var link = event.target.closest('a[href], area[href]');
    if (!link || !navigatesSubFrame(link)) { return; }
    try { window.webkit.messageHandlers.orvelleSubFrameLink.postMessage(String(link.href)); } catch (error) {}
  }, true);
})();)js";

// A token counts only with text after its prefix, so a bare "Version/" (8 characters) or "Safari/"
// (7) is kept.
bool isVersionToken(std::string_view token) { return token.rfind("Version/", 0) == 0 && token.size() > 8; }
bool isSafariToken(std::string_view token) { return token.rfind("Safari/", 0) == 0 && token.size() > 7; }

}  // namespace

// Rebuilds the engine's user agent without its adjacent Version/Safari pair and with
// userAgentSuffix appended. For example, "A (B C) Version/1 Safari/2 D" becomes "A (B C) D "
// followed by the suffix.
std::string wallpaperUserAgent(std::string_view engineUserAgent) {
  // Split on spaces, but keep parenthesised comments ("(X11; Linux x86_64)") whole.
  std::vector<std::string_view> tokens;
  std::size_t position = 0;
  while (position < engineUserAgent.size()) {
    // Runs of spaces are skipped, so no empty token is produced.
    if (engineUserAgent[position] == ' ') {
      ++position;
      continue;
    }
    std::size_t end = position;
    int depth = 0;
    // depth counts open parentheses, so spaces inside a comment do not end the token. A ')'
    // outside any comment is not counted, which keeps depth from going negative. An unclosed '('
    // makes the rest of the string one token.
    while (end < engineUserAgent.size() && (depth > 0 || engineUserAgent[end] != ' ')) {
      if (engineUserAgent[end] == '(') ++depth;
      if (engineUserAgent[end] == ')' && depth > 0) --depth;
      ++end;
    }
    tokens.push_back(engineUserAgent.substr(position, end - position));
    position = end;
  }
  std::string result;
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    // Only a Version token directly followed by a Safari token is dropped, and both go together; a
    // lone one of either stays.
    if (index + 1 < tokens.size() && isVersionToken(tokens[index]) && isSafariToken(tokens[index + 1])) {
      ++index;
      continue;
    }
    // Each kept token is followed by one space, so the suffix comes after a single space, or
    // stands alone when the input is empty or all spaces.
    result.append(tokens[index]);
    result.push_back(' ');
  }
  result.append(userAgentSuffix);
  return result;
}

std::string bridgeScript(std::string_view environmentJson) {
  std::string script;
  script.reserve(bridgeHead.size() + environmentJson.size() + bridgeTail.size());
  script.append(bridgeHead);
  script.append(environmentJson);
  script.append(bridgeTail);
  return script;
}

std::string mediaSilencingScript() { return std::string(silencingScript); }
// The watcher listens in the capture phase, so it sees a click before handlers on the link run. It
// falls back to base[target] when the link has none. It reports the absolute href only when the
// target resolves to a frame other than the top; _top, _blank and a name that is not found count
// as the top.
std::string subFrameLinkScript() { return std::string(subFrameLinksScript); }
// Without the web process module the same control is kept by a script, under
// the name the module keeps it by, so either way of asking finds what the
// other suspended.
std::string mediaControlCall(std::string_view method) {
  // Produces (window.NAME || (window.NAME = <controller>)).method(); so the first call in a
  // document creates the controller. In a fresh document, resume makes an empty controller and
  // returns 0.
  return "(window." + std::string(mediaControlGlobalName) + " || (window." + std::string(mediaControlGlobalName) + " = " +
         std::string(mediaControl) + "))." + std::string(method) + "();";
}

std::string suspendMediaScript() { return mediaControlCall("suspend"); }
std::string resumeMediaScript() { return mediaControlCall("resume"); }
// The bare controller expression, without the global lookup or any method call.
std::string mediaControlScript() { return std::string(mediaControl); }
// A function of a notify callback that returns a function; each call of that function runs notify
// after two animation frames.
std::string frameWaitScript() { return std::string(frameWait); }

// The name goes between single quotes as it is, and the payload as raw JSON text.
std::string eventDeliveryScript(std::string_view name, std::string_view payload) {
  std::string script = "window.orvelle && window.orvelle.__receive('";
  script.append(name);
  script.append("', ");
  script.append(payload);
  script.append(");");
  return script;
}

}  // namespace orvelle
