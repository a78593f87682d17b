/*
 * Wraps nemo-desktop's ignored-desktop-handlers GSettings list so a DesktopHandlerExemption can
 * read it, write it and check whether an entry already names our windows. create() checks that the
 * schema exists, has the key and that the key holds a string array, all before opening GSettings.
 * makeNemoExemption builds the exemption from that list and our casefolded window class.
 * nemoDesktopOnSessionBus separately asks the bus daemon whether nemo's desktop is running.
 */
#include "Displays/Linux/NemoDesktopHandlerList.h"

#include <gdk/gdk.h>

namespace orvelle {

namespace {

constexpr const char* schemaName = "org.nemo.desktop";
constexpr const char* keyName = "ignored-desktop-handlers";

struct SchemaDeleter {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};

std::string casefolded(const std::string& text) {
  GCharPtr folded(g_utf8_casefold(text.c_str(), -1));
  // If casefolding yields null, the text is used unchanged.
  return folded ? std::string(folded.get()) : text;
}

}  // namespace

std::unique_ptr<NemoDesktopHandlerList> NemoDesktopHandlerList::create() {
  // g_settings_new() aborts the process on a schema that is not installed.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  // TRUE makes the lookup search the parent schema sources as well.
  std::unique_ptr<GSettingsSchema, SchemaDeleter> schema(g_settings_schema_source_lookup(source, schemaName, TRUE));
  if (!schema || !g_settings_schema_has_key(schema.get(), keyName)) return nullptr;
  GSettingsSchemaKey* key = g_settings_schema_get_key(schema.get(), keyName);
  // read() and write() use the strv calls, so only a key typed as a string array is accepted.
  const bool isList = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING_ARRAY);
  g_settings_schema_key_unref(key);
  if (!isList) return nullptr;
  auto settings = GObjectPtr<GSettings>::adopt(g_settings_new_full(schema.get(), nullptr, nullptr));
  return std::unique_ptr<NemoDesktopHandlerList>(new NemoDesktopHandlerList(std::move(settings)));
}

NemoDesktopHandlerList::NemoDesktopHandlerList(GObjectPtr<GSettings> settings) : settings_(std::move(settings)) {}

std::string NemoDesktopHandlerList::description() const { return std::string(schemaName) + " " + keyName; }

std::optional<std::vector<std::string>> NemoDesktopHandlerList::read() const {
  GStrvPtr values(g_settings_get_strv(settings_.get(), keyName));
  if (!values) return std::nullopt;
  std::vector<std::string> names;
  // The GStrv ends at a null entry; an empty list gives an empty vector rather than nullopt.
  for (gchar** value = values.get(); *value; ++value) names.emplace_back(*value);
  return names;
}

bool NemoDesktopHandlerList::write(const std::vector<std::string>& names) {
  if (!g_settings_is_writable(settings_.get(), keyName)) return false;
  std::vector<const gchar*> values;
  for (const auto& name : names) values.push_back(name.c_str());
  // g_settings_set_strv takes a null-terminated array; the c_str pointers stay valid because names
  // outlives the call.
  values.push_back(nullptr);
  if (!g_settings_set_strv(settings_.get(), keyName, values.data())) return false;
  // In the settings database before this returns: a nemo starting now reads it.
  g_settings_sync();
  return true;
}

bool NemoDesktopHandlerList::covers(const std::string& name, const std::string& ourName) const {
  // Both sides are casefolded and any substring counts, so "Orvelle" and "velle" both cover
  // "orvelle"; an empty entry covers every name.
  return casefolded(ourName).find(casefolded(name)) != std::string::npos;
}

std::unique_ptr<DesktopHandlerExemption> makeNemoExemption(UserDefaults& defaults) {
  auto list = NemoDesktopHandlerList::create();
  if (!list) return nullptr;
  // Our windows' class name, as nemo reads it.
  const char* programClass = gdk_get_program_class();
  // Falls back to the literal name when GDK has no program class or an empty one.
  std::string ourName = programClass && *programClass ? programClass : "orvelle";
  ourName = casefolded(ourName);
  return std::make_unique<DesktopHandlerExemption>(std::move(list), defaults, ourName);
}

bool nemoDesktopOnSessionBus() {
  auto connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!connection) return false;
  GVariantPtr reply(g_dbus_connection_call_sync(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.NemoDesktop"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

}  // namespace orvelle
