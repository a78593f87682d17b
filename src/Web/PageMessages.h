#pragma once

namespace orvelle {

// Messages from a wallpaper's view to the web process module serving its page.
// The module runs each through a function it keeps for the page's document, so
// a pause or resume compiles no new script in the page: every script evaluated
// leaves a few KiB in the engine's heap until its collector gets to it.

// Parameters "(ss)": the event's name and its payload as JSON text ("null" for
// none). Runs what `eventDeliveryScript` does in the page's own world; the
// reply comes once the page's handlers have run.
inline constexpr const char* pageEventMessageName = "orvelle.page-event";

// Parameter "b": true pauses the media playing in the page (and its same-origin
// frames) and remembers it; false restarts exactly those elements. Runs in a
// script world of its own; the reply comes at once.
inline constexpr const char* mediaSuspensionMessageName = "orvelle.media-suspension";

// No parameters. The reply comes once the page has drawn two animation frames
// after the message arrived (or when the page goes away).
inline constexpr const char* framesDrawnMessageName = "orvelle.frames-drawn";

}  // namespace orvelle
