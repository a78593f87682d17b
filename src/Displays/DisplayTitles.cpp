#include "Displays/DisplayTitles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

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

// Words telling the screens of `group` apart, one per member; empty where none do.
std::vector<std::string> placesIn(const std::vector<const ScreenDescription*>& group) {
  std::vector<double> xs;
  std::vector<double> ys;
  for (const auto* screen : group) {
    xs.push_back(screen->frame.x);
    ys.push_back(screen->frame.y);
  }
  auto unique = [](const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i].empty()) return false;
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        if (words[i] == words[j]) return false;
      }
    }
    return true;
  };
  std::vector<std::string> sides;
  for (const auto* screen : group) {
    const std::string vertical = placeAlong(screen->frame.y, ys, "top", "bottom");
    const std::string horizontal = placeAlong(screen->frame.x, xs, "left", "right");
    std::string words = vertical;
    if (!horizontal.empty() && !(horizontal == "middle" && vertical == "middle")) words += (words.empty() ? "" : " ") + horizontal;
    sides.push_back(words);
  }
  if (unique(sides)) return sides;
  std::vector<std::string> corners;
  for (const auto* screen : group) corners.push_back("at " + wholeNumber(screen->frame.x) + "," + wholeNumber(screen->frame.y));
  if (unique(corners)) return corners;
  std::vector<std::string> sizes;
  for (const auto* screen : group) sizes.push_back(wholeNumber(screen->frame.width) + "\u00d7" + wholeNumber(screen->frame.height));
  if (unique(sizes)) return sizes;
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
