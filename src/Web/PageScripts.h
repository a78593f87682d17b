#pragma once

#include <string>
#include <string_view>

namespace orvelle {

// Every script the wallpaper puts into a page, and the user agent it shows.

// Ends the user agent, after the engine's own text, so pages can tell they
// run as a wallpaper.
inline constexpr std::string_view userAgentSuffix = "Version/26.0 Safari/605.1.15 Orvelle/1";

// The engine's user agent with its own "Version/… Safari/…" pair taken out and
// the suffix appended, so the suffix's pair is the only one a page finds.
std::string wallpaperUserAgent(std::string_view engineUserAgent);

// The script injected at document start into the main frame: defines
// window.orvelle with the environment embedded as an object literal.
// `environmentJson` is placed verbatim ("{}" when the record could not be encoded).
std::string bridgeScript(std::string_view environmentJson);

// Injected at document start into every frame: keeps all audio and video muted.
std::string mediaSilencingScript();

// The script that delivers event `name` to the page. The payload is a script
// expression (JSON text or "null"), not a string; names are fixed texts and
// are not escaped.
std::string eventDeliveryScript(std::string_view name, std::string_view payload);

// Injected at document start into every frame, in a script world of its own
// (`subFrameWorldName`), out of the page's reach: tells the renderer, through
// the message handler `subFrameLinkHandlerName`, which address a clicked link
// (clicked by the person or by a script) is about to open in a sub-frame. The
// engine's navigation decision does not say which frame navigates.
inline constexpr const char* subFrameWorldName = "orvelle-frames";
inline constexpr const char* subFrameLinkHandlerName = "orvelleSubFrameLink";
std::string subFrameLinkScript();

// Run in a script world of their own, out of the page's reach: pause the media
// that is playing and remember it, and later restart exactly those elements.
std::string suspendMediaScript();
std::string resumeMediaScript();

// The same two kept as one object, made once per document by the web process
// module (an expression: an object with `suspend()` and `resume()`), so each
// pause and resume calls a function instead of compiling a script.
std::string mediaControlScript();
// Where that object is kept on the media world's global object.
inline constexpr std::string_view mediaControlGlobalName = "orvelleMediaControl";

// An expression for a function that takes `notify` and returns the function
// the web process module calls to wait for the page's next two animation
// frames; `notify` runs after the second.
std::string frameWaitScript();

}  // namespace orvelle
