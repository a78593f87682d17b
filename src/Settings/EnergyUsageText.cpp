#include "Settings/EnergyUsageText.h"

#include <array>
#include <cstdio>

namespace orvelle {

std::string energyPercentageText(double percentage) {
  char text[64];
  std::snprintf(text, sizeof text, percentage < 10 ? "%.1f %%" : "%.0f %%", percentage);
  return text;
}

std::string processorUsageText(double percentage) { return energyPercentageText(percentage) + " of one core"; }

std::string memoryFootprintText(std::uint64_t bytes) {
  if (bytes == 0) return "Zero";
  if (bytes == 1) return "1 byte";
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  // The same steps and rounding as GLib's g_format_size_full with IEC units.
  static constexpr std::array<const char*, 6> units{"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  long double factor = 1024.0L;
  while (unit + 1 < units.size() && static_cast<long double>(bytes) >= factor * 1024.0L) {
    factor *= 1024.0L;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.1f\u00a0%s", static_cast<double>(static_cast<long double>(bytes) / factor), units[unit]);
  return text;
}

std::string_view advicePrefix(const PlaybackDecision& decision) {
  switch (decision.kind()) {
    case PlaybackDecision::Kind::playing:
      return "";
    case PlaybackDecision::Kind::disabled:
      return "Wallpaper is off. ";
    case PlaybackDecision::Kind::paused:
      return "Paused. ";
  }
  return "";
}

std::string adviceLine(EnergyImpactLevel level, const PlaybackDecision& decision) {
  return std::string(advicePrefix(decision)) + std::string(adviceText(level));
}

ImpactDotColour impactDotColour(EnergyImpactLevel level) {
  switch (symbolColour(level)) {
    case EnergyImpactColour::green:
      return {"success_color", "#33d17a"};
    case EnergyImpactColour::yellow:
      return {std::nullopt, "#f5c211"};
    case EnergyImpactColour::orange:
      return {"warning_color", "#f57900"};
    case EnergyImpactColour::red:
      return {"error_color", "#cc0000"};
  }
  return {std::nullopt, "#f5c211"};
}

}  // namespace orvelle
