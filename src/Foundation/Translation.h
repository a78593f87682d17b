#pragma once

// Texts a person sees, looked up in the program's gettext catalogues.
// Include from .cpp files only: `_` would otherwise clash with test matchers.

#include <initializer_list>
#include <string>

namespace orvelle {

// The gettext domain: the catalogues are <locale>/<lang>/LC_MESSAGES/<domain>.mo.
inline constexpr const char* translationDomain = "tech.brackwell.Orvelle";

// The text in the person's language, or `text` itself where the catalogue
// has none (gettext falls back text by text).
const char* translated(const char* text);
// The plural form for `count` in the person's language (`singular` and
// `plural` are the English forms, used where no catalogue has the text).
const char* translatedPlural(const char* singular, const char* plural, unsigned long count);
// The text of `context` ("decimal separator") — for texts that alone would be ambiguous.
const char* translatedInContext(const char* context, const char* text);

// `text` with its first "%d" replaced by `count`. Not printf: a translation
// with a wrong directive then shows oddly instead of reading wild memory.
std::string withCount(const std::string& text, long long count);
// `text` with each "%s" replaced in turn by the next of `values`, and "%%" by "%".
std::string withValues(const std::string& text, std::initializer_list<std::string> values);

// A number with one digit after the separator the person's language uses.
std::string decimalText(double value, int digitsAfterSeparator);

}  // namespace orvelle

#define _(text) ::orvelle::translated(text)
// Marks a text for the template where it is looked up later (a table, a constant).
#define N_(text) text
