#pragma once

#include <gio/gio.h>

#include <cstring>
#include <optional>
#include <string>

#include "Platform/GLibHandles.h"

namespace orvelle {

// Finishes an async GIO call; none when it failed. A cancelled call means the
// object that started it is gone: `cancelled` tells the caller not to touch it.
template <class Finish>
auto finishAsync(Finish&& finishCall, GAsyncResult* result, bool& cancelled, std::string& error) {
  GError* failure = nullptr;
  auto value = finishCall(result, &failure);
  cancelled = failure && g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (failure) {
    error = failure->message;
    g_error_free(failure);
  }
  return value;
}

// Whether the name a proxy follows has an owner now.
inline bool hasNameOwner(GDBusProxy* proxy) {
  GCharPtr owner(g_dbus_proxy_get_name_owner(proxy));
  return owner != nullptr;
}

inline std::optional<bool> cachedBoolean(GDBusProxy* proxy, const char* property) {
  GVariantPtr value(g_dbus_proxy_get_cached_property(proxy, property));
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(value.get()) != FALSE;
}

inline std::optional<std::string> cachedString(GDBusProxy* proxy, const char* property) {
  GVariantPtr value(g_dbus_proxy_get_cached_property(proxy, property));
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

// The value of `property` in a property dictionary (a{sv}), if of `type`.
inline GVariantPtr changedValue(GVariant* changed, const char* property, const GVariantType* type) {
  if (!changed) return nullptr;
  return GVariantPtr(g_variant_lookup_value(changed, property, type));
}

// Whether a PropertiesChanged signal names `property`: a new value of `type`, or invalidated.
inline bool propertyChanged(GVariant* changed, const char* const* invalidated, const char* property, const GVariantType* type) {
  if (changedValue(changed, property, type)) return true;
  for (auto* name = invalidated; name && *name; ++name) {
    if (std::strcmp(*name, property) == 0) return true;
  }
  return false;
}

}  // namespace orvelle
