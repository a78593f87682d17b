#include "Displays/DisplayTitles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <utility>

#include "Foundation/Translation.h"

namespace orvelle {

namespace {

constexpr const char* separator = " \u00b7 ";

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The model, unless the connector already says it.
std::string telling(const ScreenDescription& screen) {
  const std::string& model = screen.localizedName;
  if (model.empty()) return {};
  if (!screen.connectorName.empty() && lowered(screen.connectorName).find(lowered(model)) != std::string::npos) return {};
  return model;
}

std::string wholeNumber(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

// Where `screen` sits among `group` along one axis: `low`, `high` or "middle";
// empty when they all sit alike.
std::string placeAlong(double position, const std::vector<double>& positions, const char* low, const char* high) {
  const auto [least, most] = std::minmax_element(positions.begin(), positions.end());
  if (*least == *most) return {};
  if (position == *least) return low;
  if (position == *most) return high;
  return "middle";
}

// A place as a whole phrase, since languages order and join the words of a
// corner differently ("top left", "links oben"). Places are told apart by
// their English words; only the title shows the translation.
struct Place {
  const char* vertical;
  const char* horizontal;
  const char* phrase;
};

constexpr Place placePhrases[] = {
    // TRANSLATORS: where a monitor sits among monitors of the same model, shown after its name
    // ("DP-2 · Dell U2720Q · top left"). Lower case, as a place written after a name.
    {"top", "", N_("top")},
    {"bottom", "", N_("bottom")},
    {"middle", "", N_("middle")},
    {"", "left", N_("left")},
    {"", "right", N_("right")},
    {"", "middle", N_("middle")},
    {"top", "left", N_("top left")},
    {"top", "right", N_("top right")},
    {"top", "middle", N_("top middle")},
    {"bottom", "left", N_("bottom left")},
    {"bottom", "right", N_("bottom right")},
    {"bottom", "middle", N_("bottom middle")},
    {"middle", "left", N_("middle left")},
    {"middle", "right", N_("middle right")},
};

std::string placePhrase(const std::string& vertical, const std::string& horizontal) {
  for (const Place& place : placePhrases) {
    if (vertical == place.vertical && horizontal == place.horizontal) return _(place.phrase);
  }
  return {};
}

// Words telling the screens of `group` apart, one per member; empty where none do.
std::vector<std::string> placesIn(const std::vector<const ScreenDescription*>& group) {
  std::vector<double> xs;
  std::vector<double> ys;
  for (const auto* screen : group) {
    xs.push_back(screen->frame.x);
    ys.push_back(screen->frame.y);
  }
  using Side = std::pair<std::string, std::string>;
  auto unique = [](const auto& places, auto isEmpty) {
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (isEmpty(places[i])) return false;
      for (std::size_t j = i + 1; j < places.size(); ++j) {
        if (places[i] == places[j]) return false;
      }
    }
    return true;
  };
  std::vector<Side> sides;
  for (const auto* screen : group) {
    Side side{placeAlong(screen->frame.y, ys, "top", "bottom"), placeAlong(screen->frame.x, xs, "left", "right")};
    // In the very middle of both, "middle" says it once.
    if (side.first == "middle" && side.second == "middle") side.second.clear();
    sides.push_back(side);
  }
  if (unique(sides, [](const Side& side) { return side.first.empty() && side.second.empty(); })) {
    std::vector<std::string> phrases;
    for (const Side& side : sides) phrases.push_back(placePhrase(side.first, side.second));
    return phrases;
  }
  auto isEmptyText = [](const std::string& text) { return text.empty(); };
  std::vector<std::pair<std::string, std::string>> corners;
  for (const auto* screen : group) corners.emplace_back(wholeNumber(screen->frame.x), wholeNumber(screen->frame.y));
  if (unique(corners, [](const auto&) { return false; })) {
    std::vector<std::string> phrases;
    // TRANSLATORS: a monitor's place by the position of its top left corner, after its name ("DP-2 · U2720Q · at 0,1080").
    for (const auto& [x, y] : corners) phrases.push_back(withValues(_("at %s,%s"), {x, y}));
    return phrases;
  }
  std::vector<std::string> sizes;
  for (const auto* screen : group) sizes.push_back(wholeNumber(screen->frame.width) + "\u00d7" + wholeNumber(screen->frame.height));
  if (unique(sizes, isEmptyText)) return sizes;
  return std::vector<std::string>(group.size());
}

}  // namespace

std::vector<std::string> displayTitles(const std::vector<ScreenDescription>& screens) {
  // Monitors of one model form a group that needs telling apart.
  std::map<std::string, std::vector<const ScreenDescription*>> byModel;
  for (const auto& screen : screens) {
    if (!screen.localizedName.empty()) byModel[screen.localizedName].push_back(&screen);
  }
  std::map<const ScreenDescription*, std::string> places;
  for (const auto& [model, group] : byModel) {
    if (group.size() < 2) continue;
    const auto words = placesIn(group);
    for (std::size_t index = 0; index < group.size(); ++index) places[group[index]] = words[index];
  }

  std::vector<std::string> titles;
  for (std::size_t index = 0; index < screens.size(); ++index) {
    const ScreenDescription& screen = screens[index];
    std::string title = screen.connectorName;
    const std::string model = telling(screen);
    const auto place = places.find(&screen);
    const bool alike = place != places.end();
    if (!model.empty()) title += (title.empty() ? "" : separator) + model;
    if (alike && !place->second.empty()) title += (title.empty() ? "" : separator) + place->second;
    if (title.empty()) title = screen.name.empty() ? withCount(_("Display %d"), static_cast<long long>(index + 1)) : screen.name;
    titles.push_back(std::move(title));
  }

  // Whatever is still alike gets its number.
  for (std::size_t index = 0; index < titles.size(); ++index) {
    const auto count = std::count(titles.begin(), titles.end(), titles[index]);
    if (count < 2) continue;
    const std::string shared = titles[index];
    int number = 0;
    for (auto& title : titles) {
      if (title == shared) title += " (" + std::to_string(++number) + ")";
    }
  }
  return titles;
}

}  // namespace orvelle
