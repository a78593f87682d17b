/*
 * Turns raw stored numbers and usage scores into energy impact levels, and levels into the label,
 * symbol colour and advice the interface shows. Labels and advice are marked with N_ so they can
 * be collected for translation. After each switch, a fallback covers a value cast from outside the
 * enumeration.
 */
#include "Energy/EnergyImpactLevel.h"

#include "Foundation/TranslationMark.h"

namespace orvelle {

std::optional<EnergyImpactLevel> energyImpactLevelFromRawValue(int rawValue) {
  // Rejects anything outside the five defined raw values, so a stored 7 or -1 yields no level
  // instead of an unnamed enumerator.
  if (rawValue < 0 || rawValue > 4) return std::nullopt;
  return static_cast<EnergyImpactLevel>(rawValue);
}

EnergyImpactLevel energyImpactLevelForScore(double score) {
  // Each bound belongs to the next level up, so a score of exactly 5 is moderate. For 0.5 × 40 %
  // processor + 3 % graphics = 23 the result is high. A NaN score fails every test and lands on
  // very high.
  if (score < 1) return EnergyImpactLevel::minimal;
  if (score < 5) return EnergyImpactLevel::low;
  if (score < 15) return EnergyImpactLevel::moderate;
  if (score < 35) return EnergyImpactLevel::high;
  return EnergyImpactLevel::veryHigh;
}

std::string_view displayName(EnergyImpactLevel level) {
  switch (level) {
    case EnergyImpactLevel::minimal: return N_("Minimal");
    case EnergyImpactLevel::low: return N_("Low");
    case EnergyImpactLevel::moderate: return N_("Moderate");
    case EnergyImpactLevel::high: return N_("High");
    case EnergyImpactLevel::veryHigh: return N_("Very High");
  }
  return N_("Minimal");
}

EnergyImpactColour symbolColour(EnergyImpactLevel level) {
  switch (level) {
    case EnergyImpactLevel::minimal:
    // Minimal and low share green, so the colour alone does not tell these two apart.
    case EnergyImpactLevel::low: return EnergyImpactColour::green;
    case EnergyImpactLevel::moderate: return EnergyImpactColour::yellow;
    case EnergyImpactLevel::high: return EnergyImpactColour::orange;
    case EnergyImpactLevel::veryHigh: return EnergyImpactColour::red;
  }
  return EnergyImpactColour::green;
}

std::string_view colourName(EnergyImpactColour colour) {
  switch (colour) {
    case EnergyImpactColour::green: return "green";
    case EnergyImpactColour::yellow: return "yellow";
    case EnergyImpactColour::orange: return "orange";
    case EnergyImpactColour::red: return "red";
  }
  return "green";
}

std::string_view adviceText(EnergyImpactLevel level) {
  switch (level) {
    case EnergyImpactLevel::minimal: return N_("Next to nothing \u2014 the wallpaper is idle or paused.");
    case EnergyImpactLevel::low: return N_("Light. Fine to leave running all day, even on battery.");
    case EnergyImpactLevel::moderate: return N_("Noticeable on battery. Consider pausing on battery power.");
    case EnergyImpactLevel::high: return N_("Heavy. Expect shorter battery life and a warmer computer.");
    case EnergyImpactLevel::veryHigh:
      return N_("Very heavy. Expect much shorter battery life and fan noise \u2014 pause on battery, or pick a lighter page.");
  }
  return "";
}

}  // namespace orvelle
