#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvelle {

// A display's stable identity: canonical upper-case UUID text.
class DisplayIdentifier {
 public:
  DisplayIdentifier() = default;
  explicit DisplayIdentifier(std::string rawValue) : rawValue_(std::move(rawValue)) {}

  [[nodiscard]] const std::string& rawValue() const { return rawValue_; }

  // {"rawValue":"..."}.
  [[nodiscard]] std::string jsonText() const;
  // Needs a "rawValue" member holding text; anything else gives none.
  static std::optional<DisplayIdentifier> fromJson(std::string_view text);

  bool operator==(const DisplayIdentifier&) const = default;
  auto operator<=>(const DisplayIdentifier&) const = default;

 private:
  std::string rawValue_;
};

}  // namespace orvelle

template <>
struct std::hash<orvelle::DisplayIdentifier> {
  std::size_t operator()(const orvelle::DisplayIdentifier& identifier) const noexcept {
    return std::hash<std::string>{}(identifier.rawValue());
  }
};
