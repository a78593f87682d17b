/*
 * Writes and reads a display identifier as a one-member JSON object through the shared JSON writer
 * and reader.
 */
#include "Foundation/DisplayIdentifier.h"

#include "Foundation/JsonReader.h"
#include "Foundation/JsonWriter.h"

namespace orvelle {

std::string DisplayIdentifier::jsonText() const {
  JsonWriter writer;
  writer.beginObject();
  writer.key("rawValue");
  writer.string(rawValue_);
  writer.endObject();
  return writer.text();
}

std::optional<DisplayIdentifier> DisplayIdentifier::fromJson(std::string_view text) {
  const auto document = parseJsonDocument(text);
  if (!document || !document->is_object()) return std::nullopt;
  const auto rawValue = document->find("rawValue");
  if (rawValue == document->end() || !rawValue->is_string()) return std::nullopt;
  // Other members are ignored, and the text is kept as it stands.
  return DisplayIdentifier(rawValue->get<std::string>());
}

}  // namespace orvelle
