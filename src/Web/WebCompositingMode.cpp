/*
 * Picks the engine's compositing mode from what the display offers, and logs each choice that
 * changes the mode. chooseWebCompositingMode is a pure rule, while WebCompositingModeChooser keeps
 * the last choice so that repeated updates stay quiet.
 */
#include "Web/WebCompositingMode.h"

#include "Foundation/Log.h"

namespace orvelle {

WebCompositingChoice chooseWebCompositingMode(const CompositingSituation& situation) {
  // The engine's own override comes first, whatever the display server is.
  if (situation.engineCompositingDisabled) {
    return {WebCompositingMode::off, "WEBKIT_DISABLE_COMPOSITING_MODE is set"};
  }
  switch (situation.server) {
    case DisplayServer::wayland:
      return {WebCompositingMode::on, "the Wayland compositor composites every window"};
    case DisplayServer::x11:
      if (situation.compositingManagerRunning) return {WebCompositingMode::on, "a compositing manager runs"};
      return {WebCompositingMode::off, "no compositing manager runs, so the page repaints what closing windows uncover"};
    case DisplayServer::other:
      break;
  }
  return {WebCompositingMode::on, "the engine's default on this display"};
}

std::optional<WebCompositingMode> WebCompositingModeChooser::update(const CompositingSituation& situation) {
  auto choice = chooseWebCompositingMode(situation);
  // Only the mode is compared. Wayland followed by an unknown server gives on both times, so the
  // second update returns none and logs nothing, though the stored reason still changes.
  if (last_ && last_->mode == choice.mode) {
    last_ = std::move(choice);
    return std::nullopt;
  }
  const bool first = !last_.has_value();
  Logger(LogCategory::webrendering)
      .info(std::string(first ? "web compositing mode " : "web compositing mode changed to ") +
            webCompositingModeName(choice.mode) + ": " + choice.reason);
  last_ = std::move(choice);
  return last_->mode;
}

const char* webCompositingModeName(WebCompositingMode mode) { return mode == WebCompositingMode::on ? "on" : "off"; }

}  // namespace orvelle
