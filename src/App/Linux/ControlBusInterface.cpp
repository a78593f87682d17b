/*
 * Exports a D-Bus control interface on a given connection. Its methods become control commands,
 * and the status is offered as read-only properties that announce their changes. A call that
 * arrives through the bus first has its sender's Unix user looked up on the bus daemon without
 * blocking. Only a sender with this process's user reaches run, which builds a command with
 * commandFor and passes it to the perform callback. Property reads and announcements both build
 * values with controlPropertyValue from a fresh status snapshot. announceChanges compares each
 * value with the last announced snapshot, so only properties that differ are signalled.
 */
#include "App/Linux/ControlBusInterface.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Log.h"

namespace orvelle {

namespace {

// nodeInfo parses this once, and the constructor registers its only interface. The method and
// property names must match the strings tested in commandFor and controlPropertyValue.
constexpr const char* introspection = R"(<node>
  <interface name="tech.brackwell.Orvelle.Control">
    <method name="Pause"/>
    <method name="Resume"/>
    <method name="Toggle"/>
    <method name="Reload"><arg name="display" type="s" direction="in"/></method>
    <method name="Next"><arg name="display" type="s" direction="in"/></method>
    <method name="Previous"><arg name="display" type="s" direction="in"/></method>
    <method name="TurnOn"/>
    <method name="TurnOff"/>
    <method name="Interact"/>
    <method name="SetAddress"><arg name="address" type="s" direction="in"/><arg name="display" type="s" direction="in"/></method>
    <method name="UnsetAddress"><arg name="display" type="s" direction="in"/></method>
    <method name="ShowSettings"><arg name="pane" type="s" direction="in"/></method>
    <method name="Quit"/>
    <property name="State" type="s" access="read"/>
    <property name="Reasons" type="as" access="read"/>
    <property name="StatusLine" type="s" access="read"/>
    <property name="Interacting" type="b" access="read"/>
    <property name="Displays" type="aa{sv}" access="read"/>
    <property name="Energy" type="a{sv}" access="read"/>
    <property name="StatusJson" type="s" access="read"/>
  </interface>
</node>)";

// Only the names listed here are compared and announced in PropertiesChanged. Each must match a
// name that controlPropertyValue knows.
constexpr const char* propertyNames[] = {"State", "Reasons", "StatusLine", "Interacting", "Displays", "Energy", "StatusJson"};

GDBusNodeInfo* nodeInfo() {
  // The XML is parsed on the first call and kept for the life of the process. If it is null, the
  // constructor exports nothing, and the destructor checks the same condition so that the
  // connection's ref and unref stay paired.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
  return info;
}

// A text that may not be valid UTF-8 (a page address, a monitor's name) as a D-Bus string.
GVariant* stringValue(const std::string& text) {
  // g_variant_new_string needs valid UTF-8. Valid text is passed as it is, and invalid bytes are
  // replaced by g_utf8_make_valid.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return g_variant_new_string(text.c_str());
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return g_variant_new_string(valid.get());
}

// The method's command; none for a parameter that makes none.
std::optional<ControlCommand> commandFor(const char* method, GVariant* parameters, std::string& error) {
  ControlCommand command;
  const std::string name(method);
  // An empty string gives nullopt, so a caller sends "" to leave the display unset.
  auto display = [&](std::size_t index) -> std::optional<std::string> {
    GVariantPtr value(g_variant_get_child_value(parameters, index));
    std::string text = g_variant_get_string(value.get(), nullptr);
    if (text.empty()) return std::nullopt;
    return text;
  };
  if (name == "Pause") command.verb = ControlVerb::pause;
  else if (name == "Resume") command.verb = ControlVerb::resume;
  else if (name == "Toggle") command.verb = ControlVerb::toggle;
  else if (name == "TurnOn") command.verb = ControlVerb::on;
  else if (name == "TurnOff") command.verb = ControlVerb::off;
  else if (name == "Interact") command.verb = ControlVerb::interact;
  else if (name == "Quit") command.verb = ControlVerb::quit;
  else if (name == "Reload" || name == "Next" || name == "Previous") {
    command.verb = name == "Reload" ? ControlVerb::reload : name == "Next" ? ControlVerb::next : ControlVerb::previous;
    command.display = display(0);
  } else if (name == "SetAddress") {
    command.verb = ControlVerb::set;
    // The address is taken exactly as sent, even when empty. Only the display argument follows the
    // rule that empty means none.
    GVariantPtr address(g_variant_get_child_value(parameters, 0));
    command.address = g_variant_get_string(address.get(), nullptr);
    command.display = display(1);
  } else if (name == "UnsetAddress") {
    command.verb = ControlVerb::unset;
    command.display = display(0);
  } else if (name == "ShowSettings") {
    command.verb = ControlVerb::settings;
    // An empty pane leaves command.pane unset. A pane that is not empty but that
    // settingsPaneFromRawValue does not recognise rejects the whole call, with this text as the
    // error.
    if (auto pane = display(0)) {
      command.pane = settingsPaneFromRawValue(*pane);
      if (!command.pane) {
        error = controlUnknownPaneText(*pane);
        return std::nullopt;
      }
    }
  } else {
    // run returns this text to the caller as an InvalidArgs error.
    error = "no method " + name;
    return std::nullopt;
  }
  return command;
}

// Each display becomes a dictionary with fixed keys. The three playlist keys are present only when
// the display has a playlist, so a reader must treat them as optional. Width and height are sent
// as doubles, and the playlist position and count are narrowed to uint32.
GVariant* displaysValue(const std::vector<ControlDisplayStatus>& displays) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("aa{sv}"));
  for (const ControlDisplayStatus& display : displays) {
    GVariantBuilder entry;
    g_variant_builder_init(&entry, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&entry, "{sv}", "identifier", stringValue(display.identifier));
    g_variant_builder_add(&entry, "{sv}", "name", stringValue(display.name));
    g_variant_builder_add(&entry, "{sv}", "connector", stringValue(display.connector));
    g_variant_builder_add(&entry, "{sv}", "width", g_variant_new_double(display.width));
    g_variant_builder_add(&entry, "{sv}", "height", g_variant_new_double(display.height));
    g_variant_builder_add(&entry, "{sv}", "address", stringValue(display.address));
    g_variant_builder_add(&entry, "{sv}", "ownAddress", g_variant_new_boolean(display.ownAddress));
    g_variant_builder_add(&entry, "{sv}", "covered", g_variant_new_boolean(display.covered));
    if (display.playlist) {
      g_variant_builder_add(&entry, "{sv}", "playlistPosition", g_variant_new_uint32(static_cast<guint32>(display.playlist->position)));
      g_variant_builder_add(&entry, "{sv}", "playlistCount", g_variant_new_uint32(static_cast<guint32>(display.playlist->count)));
      g_variant_builder_add(&entry, "{sv}", "playlistEntry", stringValue(display.playlist->entry));
    }
    g_variant_builder_add_value(&builder, g_variant_builder_end(&entry));
  }
  return g_variant_builder_end(&builder);
}

// With no energy status the result is an empty dictionary, not a missing value, so the property
// always has its declared type.
GVariant* energyValue(const std::optional<ControlEnergyStatus>& energy) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (energy) {
    g_variant_builder_add(&builder, "{sv}", "processorPercent", g_variant_new_double(energy->processorPercentage));
    g_variant_builder_add(&builder, "{sv}", "graphicsPercent", g_variant_new_double(energy->graphicsPercentage));
    g_variant_builder_add(&builder, "{sv}", "memoryBytes", g_variant_new_uint64(energy->memoryFootprintInBytes));
    g_variant_builder_add(&builder, "{sv}", "impact", stringValue(energy->impact));
  }
  return g_variant_builder_end(&builder);
}

// What a method call carries across the caller check.
struct PendingCall {
  // This record is attached to the invocation as object data while the user lookup runs.
  // onCallerUser steals it back and frees it.
  ControlBusInterface* interface;
  GCancellable* cancellable;
};

}  // namespace

// Returns a new floating GVariant, or null for an unknown name; onGetProperty turns null into an
// UnknownProperty error. For example, reasons {"a", "b"} become a two-element string array.
GVariant* controlPropertyValue(const ControlStatus& status, const char* property) {
  const std::string name(property);
  if (name == "State") return g_variant_new_string(status.state.c_str());
  if (name == "Reasons") {
    std::vector<const char*> reasons;
    // These pointers stay valid only as long as status does. g_variant_new_strv copies the strings
    // before returning.
    for (const std::string& reason : status.reasons) reasons.push_back(reason.c_str());
    return g_variant_new_strv(reasons.data(), static_cast<gssize>(reasons.size()));
  }
  if (name == "StatusLine") return stringValue(status.statusLine);
  if (name == "Interacting") return g_variant_new_boolean(status.interacting);
  if (name == "Displays") return displaysValue(status.displays);
  if (name == "Energy") return energyValue(status.energy);
  if (name == "StatusJson") return stringValue(controlStatusJson(status));
  return nullptr;
}

ControlBusInterface::ControlBusInterface(GDBusConnection* connection, Status status, Perform perform)
    : connection_(connection), status_(std::move(status)), perform_(std::move(perform)) {
  // With no connection or no parsed XML, nothing is referenced or registered. registrationId_ then
  // stays 0, so isExported returns false and statusMayHaveChanged does nothing.
  if (!connection_ || !nodeInfo()) return;
  g_object_ref(connection_);
  // There is no set-property handler, so every property is read-only. The table is static because
  // its address must outlive the registration.
  static const GDBusInterfaceVTable vtable = {&onMethodCall, &onGetProperty, nullptr, {}};
  GErrorOut error;
  // this is the user data for both callbacks, which is why the object cannot be copied while it is
  // registered.
  registrationId_ = g_dbus_connection_register_object(connection_, applicationObjectPath, nodeInfo()->interfaces[0], &vtable, this,
                                                      nullptr, error.out());
  if (!registrationId_) Logger(LogCategory::lifecycle).error(std::string("control interface not exported: ") + error.message());
}

ControlBusInterface::~ControlBusInterface() {
  // Unregistering comes before dropping the reference, so the connection stops dispatching to this
  // object while the connection is still held.
  if (registrationId_) g_dbus_connection_unregister_object(connection_, registrationId_);
  if (connection_ && nodeInfo()) g_object_unref(connection_);
}

void ControlBusInterface::statusMayHaveChanged() {
  // While an idle source is pending, further calls add nothing. For example, three changes within
  // one pass of the main loop lead to a single announceChanges.
  if (!registrationId_ || pendingAnnouncement_) return;
  pendingAnnouncement_ = SourceId(g_idle_add(
      [](gpointer self) -> gboolean {
        auto* interface = static_cast<ControlBusInterface*>(self);
        // The handle is dropped rather than removed, because returning G_SOURCE_REMOVE ends the
        // source itself. It is cleared before announcing, so a change made during announceChanges
        // schedules a new pass.
        interface->pendingAnnouncement_.forget();
        interface->announceChanges();
        return G_SOURCE_REMOVE;
      },
      this));
}

void ControlBusInterface::announceChanges() {
  // One snapshot serves every property, so the values announced together agree with each other.
  const ControlStatus now = status_();
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  bool any = false;
  for (const char* property : propertyNames) {
    // ref_sink takes ownership of the floating value so that GVariantPtr can release it. The
    // builder takes its own reference when the value is added.
    GVariantPtr value(g_variant_ref_sink(controlPropertyValue(now, property)));
    // On the first announcement there is no earlier snapshot, so every listed property is sent.
    if (announced_) {
      GVariantPtr before(g_variant_ref_sink(controlPropertyValue(*announced_, property)));
      if (g_variant_equal(before.get(), value.get())) continue;
    }
    g_variant_builder_add(&changed, "{sv}", property, value.get());
    any = true;
  }
  // The snapshot is stored even when nothing changed, so the next comparison is made against it.
  announced_ = now;
  if (!any) {
    // The builder was initialised, so it must be cleared when no signal uses it.
    g_variant_builder_clear(&changed);
    return;
  }
  // A null destination broadcasts the signal. &changed hands the builder to g_variant_new, which
  // ends it, and nullptr gives an empty list of invalidated properties.
  g_dbus_connection_emit_signal(connection_, nullptr, applicationObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", controlInterfaceName, &changed, nullptr), nullptr);
}

GVariant* ControlBusInterface::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                             GError** error, gpointer self) {
  auto* interface = static_cast<ControlBusInterface*>(self);
  // Each read asks status_() again, so a Get returns the current status even while an announcement
  // is still pending.
  GVariant* value = controlPropertyValue(interface->status_(), property);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return value;
}

void ControlBusInterface::onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                                       GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  auto* interface = static_cast<ControlBusInterface*>(self);
  if (!sender) {
    // A peer-to-peer connection: only our own process makes those.
    interface->run(invocation);
    return;
  }
  // The extra reference keeps the invocation alive until onCallerUser answers it and drops that
  // reference on every path.
  g_object_set_data(G_OBJECT(invocation), "orvelle-control", new PendingCall{interface, interface->cancellable_.get()});
  g_object_ref(invocation);
  // Asks the bus daemon for the sender's Unix user id. cancellable_ is passed so that destroying
  // this object cancels the lookup, and onCallerUser then answers without touching the interface.
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
                         g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         interface->cancellable_.get(), &onCallerUser, invocation);
}

void ControlBusInterface::onCallerUser(GObject* source, GAsyncResult* result, gpointer data) {
  auto* invocation = static_cast<GDBusMethodInvocation*>(data);
  // The unique_ptr frees the record on every return path below.
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(g_object_steal_data(G_OBJECT(invocation), "orvelle-control")));
  GErrorOut error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    // The interface is gone: the program is ending.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NoReply", "Orvelle is quitting");
    g_object_unref(invocation);
    return;
  }
  // A failed lookup leaves reply null and counts as a refusal, as does any user id other than
  // getuid(). For example, a caller with uid 1001 gets AccessDenied from a program running as uid
  // 1000.
  guint32 user = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &user);
  if (!reply || user != getuid()) {
    Logger(LogCategory::lifecycle).error(std::string("control call ") + g_dbus_method_invocation_get_method_name(invocation) +
                                         " from another user refused");
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "only the user who runs Orvelle can control it");
  } else {
    pending->interface->run(invocation);
  }
  g_object_unref(invocation);
}

// Serves both peer-to-peer calls and bus calls that passed the user check. A call that cannot be
// parsed gets InvalidArgs with commandFor's text. Otherwise the exit status from perform_ decides
// between an empty reply and the Refused error carrying the result's error text.
void ControlBusInterface::run(GDBusMethodInvocation* invocation) {
  std::string error;
  auto command = commandFor(g_dbus_method_invocation_get_method_name(invocation), g_dbus_method_invocation_get_parameters(invocation),
                            error);
  if (!command) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", error.c_str());
    return;
  }
  const ControlResult result = perform_(*command);
  if (result.exitStatus == ControlExitStatus::done) {
    // A null value sends an empty reply, which matches methods that have no out arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, controlRefusedError, result.error.c_str());
  }
}

}  // namespace orvelle
