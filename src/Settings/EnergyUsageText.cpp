/*
 * Words the energy figures: percentages whose precision depends on their size, memory in binary
 * units, and advice with a playback prefix. It also pairs each impact colour with a theme colour
 * name and a fallback.
 */
#include "Settings/EnergyUsageText.h"

#include <array>
#include <cstdio>

#include "Foundation/Translation.h"

namespace orvelle {

std::string energyPercentageText(double percentage) {
  // TRANSLATORS: a percentage; %s is the number in the language's own digits and separator.
  return withValues(_("%s %%"), {decimalText(percentage, percentage < 10 ? 1 : 0)});
}

// Nests the percentage text in a second translated format, so 123 becomes "123 % of one core".
std::string processorUsageText(double percentage) { return withValues(_("%s of one core"), {energyPercentageText(percentage)}); }

std::string memoryFootprintText(std::uint64_t bytes) {
  if (bytes == 0) return _("Zero");
  if (bytes < 1024) {
    return withCount(translatedPlural("%d byte", "%d bytes", static_cast<unsigned long>(bytes)), static_cast<long long>(bytes));
  }
  // The same steps and rounding as GLib's g_format_size_full with IEC units.
  static constexpr std::array<const char*, 6> units{"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  long double factor = 1024.0L;
  // Moves up a unit only while the value reaches 1024 of the next one. For example, 1,572,864
  // bytes is at least 1024 × 1024, so factor becomes 1,048,576 and the result is "1.5 MiB". The
  // unit + 1 bound stops at EiB.
  while (unit + 1 < units.size() && static_cast<long double>(bytes) >= factor * 1024.0L) {
    factor *= 1024.0L;
    ++unit;
  }
  // The no-break space keeps the number and its unit on one line.
  return decimalText(static_cast<double>(static_cast<long double>(bytes) / factor), 1) + "\u00a0" + units[unit];
}

std::string_view advicePrefix(const PlaybackDecision& decision) {
  switch (decision.kind()) {
    case PlaybackDecision::Kind::playing:
      return "";
    case PlaybackDecision::Kind::disabled:
      return _("Wallpaper is off. ");
    case PlaybackDecision::Kind::paused:
      return _("Paused. ");
  }
  return "";
}

std::string adviceLine(EnergyImpactLevel level, const PlaybackDecision& decision) {
  return std::string(advicePrefix(decision)) + std::string(translated(adviceText(level).data()));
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
  // Any colour not matched above takes the yellow entry, which has no theme name.
  return {std::nullopt, "#f5c211"};
}

}  // namespace orvelle
