/*
 * Looks texts up in the program's gettext domain and fills numbers and strings into translated
 * templates by plain text substitution instead of printf formatting.
 */
#include "Foundation/Translation.h"

#include <libintl.h>

#include <cstdio>

namespace orvelle {

const char* translated(const char* text) { return dgettext(translationDomain, text); }

const char* translatedPlural(const char* singular, const char* plural, unsigned long count) {
  return dngettext(translationDomain, singular, plural, count);
}

const char* translatedInContext(const char* context, const char* text) {
  // What pgettext does: the catalogue keys such a text as "context\4text".
  const std::string key = std::string(context) + '\004' + text;
  const char* found = dgettext(translationDomain, key.c_str());
  // When dgettext has no translation it returns the pointer it was given, so a pointer match means
  // a miss, and the text without its context is returned.
  return found == key.c_str() ? text : found;
}

std::string withCount(const std::string& text, long long count) {
  std::string result = text;
  const auto at = result.find("%d");
  // Only the first "%d" is replaced, and a text without one comes back unchanged.
  if (at != std::string::npos) result.replace(at, 2, std::to_string(count));
  return result;
}

std::string withValues(const std::string& text, std::initializer_list<std::string> values) {
  std::string result;
  auto next = values.begin();
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A "%s" left over once the values run out is copied as it is, and values beyond the last "%s"
    // are ignored. For example, "%s of %s" with {"3"} gives "3 of %s".
    if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == 's' && next != values.end()) {
      result += *next++;
      ++at;
    } else if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == '%') {
      result += '%';
      ++at;
    } else {
      result += text[at];
    }
  }
  return result;
}

std::string decimalText(double value, int digitsAfterSeparator) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digitsAfterSeparator, value);
  std::string result = text;
  // Printed in the C locale's form, then given the language's separator.
  // TRANSLATORS: the character between whole and fractional digits ("12.5").
  const std::string separator = translatedInContext("decimal separator", ".");
  // The first '.' or ',' in the printed number takes the language's separator. For example, 12.5
  // with one digit and a ',' separator becomes "12,5".
  const auto point = result.find_first_of(".,");
  if (point != std::string::npos) result.replace(point, 1, separator);
  return result;
}

}  // namespace orvelle
