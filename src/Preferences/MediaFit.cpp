/*
 * Maps each media fit to its stored name and back through one four-entry table, so both directions
 * agree by construction.
 */
#include "Preferences/MediaFit.h"

#include <array>
#include <utility>

namespace orvelle {

namespace {

constexpr std::array<std::pair<MediaFit, std::string_view>, 4> names{{
    {MediaFit::fill, "fill"},
    {MediaFit::fit, "fit"},
    {MediaFit::stretch, "stretch"},
    {MediaFit::centre, "centre"},
}};

}  // namespace

std::string_view mediaFitName(MediaFit fit) {
  for (const auto& [value, name] : names) {
    if (value == fit) return name;
  }
  // Only a value outside the table reaches here; it reads as "fill".
  return "fill";
}

std::optional<MediaFit> mediaFitNamed(std::string_view name) {
  for (const auto& [value, text] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

}  // namespace orvelle
