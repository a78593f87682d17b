/*
 * Reads and writes the desktop picture of GSettings-based desktops through one schema's keys.
 * create checks that the schema is installed and that its picture and options keys hold strings
 * before it builds a GSettings object, because building settings for a missing schema ends the
 * process. currentPicture reads the picture key, and the dark-style key as the "dark" variant
 * where the schema has one. setPicture checks that every key is writable, writes them in one
 * delayed batch, applies and syncs, then reads the picture keys back to confirm the database kept
 * them. For path-valued keys, values are converted between file URIs and paths on every read and
 * write.
 */
#include "SystemWallpaper/Linux/GSettingsDesktopPictures.h"

#include <vector>

#include "SystemWallpaper/DesktopMonitorNames.h"

namespace orvelle {

namespace {

// Lets the schema looked up in create be released on every return path, including the early
// nullptr returns.
struct SchemaDeleter {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaDeleter>;

// The dark style's picture, as the synchroniser records it.
constexpr const char* darkVariant = "dark";

// Gives the named variant's address, or the main address when the picture has no such variant. For
// example, a picture with no "dark" entry writes its main address to the dark key as well. The
// result refers into `picture`, so it is valid only while `picture` lives.
const std::string& variantOr(const DesktopPicture& picture, const char* name) {
  const auto found = picture.variants.find(name);
  return found != picture.variants.end() ? found->second : picture.address;
}

// True only when the schema declares `key` and its value type is a plain string. has_key is asked
// first so that get_key is only called for a declared key.
bool isStringKey(GSettingsSchema* schema, const std::string& key) {
  if (!g_settings_schema_has_key(schema, key.c_str())) return false;
  GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key.c_str());
  const bool isString = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_STRING);
  g_settings_schema_key_unref(schemaKey);
  return isString;
}

}  // namespace

// The three desktops differ in schema, picture key, whether a dark key exists and whether the key
// holds a path. All of them fill and crop with "zoom".
GSettingsPictureKeys GSettingsPictureKeys::gnome() {
  return {"org.gnome.desktop.background", "picture-uri", "picture-uri-dark", false, "picture-options", "zoom"};
}
GSettingsPictureKeys GSettingsPictureKeys::cinnamon() {
  return {"org.cinnamon.desktop.background", "picture-uri", std::nullopt, false, "picture-options", "zoom"};
}
GSettingsPictureKeys GSettingsPictureKeys::mate() {
  return {"org.mate.background", "picture-filename", std::nullopt, true, "picture-options", "zoom"};
}

std::unique_ptr<GSettingsDesktopPictures> GSettingsDesktopPictures::create(const GSettingsPictureKeys& keys,
                                                                           const ScreenProviding& screens) {
  // g_settings_new() aborts the process on a schema that is not installed.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  // TRUE makes the lookup recursive, so a schema installed in any parent of the default source is
  // found.
  SchemaPtr schema(g_settings_schema_source_lookup(source, keys.schema.c_str(), TRUE));
  if (!schema || !isStringKey(schema.get(), keys.pictureKey) || !isStringKey(schema.get(), keys.optionsKey)) return nullptr;
  // A dark key that is declared but is not a string is ignored, and the desktop is still usable
  // without it.
  const bool hasDarkStyleKey = keys.darkStyleKey && isStringKey(schema.get(), *keys.darkStyleKey);
  auto settings = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
  return std::unique_ptr<GSettingsDesktopPictures>(
      new GSettingsDesktopPictures(keys, screens, std::move(settings), hasDarkStyleKey));
}

GSettingsDesktopPictures::GSettingsDesktopPictures(GSettingsPictureKeys keys, const ScreenProviding& screens,
                                                   GObjectPtr<GSettings> settings, bool hasDarkStyleKey)
    : keys_(std::move(keys)), screens_(screens), hasDarkStyleKey_(hasDarkStyleKey), settings_(std::move(settings)) {}

std::vector<DisplayIdentifier> GSettingsDesktopPictures::connectedDisplays() const {
  return identifiedScreens(screens_.screens());
}

std::optional<std::string> GSettingsDesktopPictures::readAddress(const std::string& key) const {
  GCharPtr value(g_settings_get_string(settings_.get(), key.c_str()));
  // An unset or empty key counts as no picture, not as a picture at an empty address.
  if (!value || *value.get() == '\0') return std::nullopt;
  if (keys_.pictureIsPath) {
    // A path key (MATE): its file URL gives the same path back.
    if (!g_path_is_absolute(value.get())) return std::nullopt;
    GCharPtr uri(g_filename_to_uri(value.get(), nullptr, nullptr));
    if (uri) return std::string(uri.get());
    return std::nullopt;
  }
  // Exactly as stored (a plain path, spaces, an http address), so that it can
  // be given back exactly.
  return std::string(value.get());
}

std::optional<std::string> GSettingsDesktopPictures::storedForm(const std::string& address) const {
  // URI keys store the address unchanged. Path keys store the local path, and an address that
  // g_filename_from_uri cannot convert makes writeAddress fail.
  if (!keys_.pictureIsPath) return address;
  GCharPtr path(g_filename_from_uri(address.c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;
  return std::string(path.get());
}

// Compares against the schema's default string, in the same stored form that would be written.
bool GSettingsDesktopPictures::isDefault(const std::string& key, const std::string& stored) const {
  GVariantPtr value(g_settings_get_default_value(settings_.get(), key.c_str()));
  return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) && stored == g_variant_get_string(value.get(), nullptr);
}

bool GSettingsDesktopPictures::writeAddress(const std::string& key, const std::string& address) {
  const auto stored = storedForm(address);
  if (!stored) return false;
  // The schema's own picture was most likely never chosen: the key goes back
  // to unset, as it was.
  if (isDefault(key, *stored)) {
    g_settings_reset(settings_.get(), key.c_str());
    return true;
  }
  return g_settings_set_string(settings_.get(), key.c_str(), stored->c_str());
}

std::optional<DesktopPicture> GSettingsDesktopPictures::currentPicture(const DisplayIdentifier&) {
  auto address = readAddress(keys_.pictureKey);
  if (!address) return std::nullopt;
  DesktopPicture picture{*address, {}};
  if (hasDarkStyleKey_) {
    if (auto dark = readAddress(*keys_.darkStyleKey)) picture.variants[darkVariant] = *dark;
  }
  return picture;
}

std::optional<std::string> GSettingsDesktopPictures::setPicture(const DisplayIdentifier&, const DesktopPicture& picture) {
  std::vector<std::string> keys{keys_.pictureKey, keys_.optionsKey};
  if (hasDarkStyleKey_) keys.push_back(*keys_.darkStyleKey);
  for (const auto& key : keys) {
    // Checking every key first means nothing is written when any one of them is locked.
    if (!g_settings_is_writable(settings_.get(), key.c_str())) return keys_.schema + " " + key + " is not writable";
  }
  // All keys change together, and reach the settings database before this returns.
  g_settings_delay(settings_.get());
  bool written = writeAddress(keys_.pictureKey, picture.address);
  if (hasDarkStyleKey_) written = written && writeAddress(*keys_.darkStyleKey, variantOr(picture, darkVariant));
  written = written && g_settings_set_string(settings_.get(), keys_.optionsKey.c_str(), keys_.fillAndCrop.c_str());
  // Any failed write drops the whole batch, so the picture, dark and options keys never end up
  // half changed.
  if (!written) {
    g_settings_revert(settings_.get());
    return "could not write " + keys_.schema + " " + keys_.pictureKey + " = " + picture.address;
  }
  g_settings_apply(settings_.get());
  // Flushes the applied batch to the backend, so the read-back below sees what the database holds.
  g_settings_sync();
  // A database that refused the change (its service gone, its file not
  // writable) gives the old values back once the writes are settled.
  std::vector<std::pair<std::string, std::string>> expected{{keys_.pictureKey, picture.address}};
  if (hasDarkStyleKey_) expected.emplace_back(*keys_.darkStyleKey, variantOr(picture, darkVariant));
  // Compared in stored form, so a path key is checked against the path and not against the URI.
  for (const auto& [key, address] : expected) {
    const auto stored = storedForm(address);
    GCharPtr now(g_settings_get_string(settings_.get(), key.c_str()));
    if (!stored || !now || *stored != now.get()) {
      return "the settings database did not keep " + keys_.schema + " " + key + " = " + address;
    }
  }
  return std::nullopt;
}

}  // namespace orvelle
