#include "App/Linux/TrayMenu.h"

#include <libayatana-appindicator/app-indicator-enum-types.h>

#include "Foundation/ApplicationIdentifier.h"

namespace orvelle {

namespace {

constexpr const char* actionKey = "orvelle-menu-action";
constexpr const char* trayKey = "orvelle-tray-menu";
constexpr const char* iconTitle = "Orvelle";

void showShortcut(GtkWidget* item, const std::string& shortcut, GtkAccelGroup* group) {
  if (shortcut.empty()) return;
  // "Ctrl+X" → Control plus the key after the plus sign.
  const std::string key = shortcut.substr(shortcut.rfind('+') + 1);
  const guint keyval = key == "," ? GDK_KEY_comma : gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0])));
  gtk_widget_add_accelerator(item, "activate", group, keyval, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
}

}  // namespace

// An indicator whose X11 tray icon is TrayMenu's: the library's own is named
// once shown, which hides and shows it again, and GTK complains when a docked
// icon is shown that way. The library still decides when no tray host takes
// the item (none on the bus, or it refused the registration): then it asks
// for a fallback, and TrayMenu shows its own icon.
struct OrvelleTrayIndicator {
  AppIndicator parent;
};
struct OrvelleTrayIndicatorClass {
  AppIndicatorClass parentClass;
};
G_DEFINE_TYPE(OrvelleTrayIndicator, orvelle_tray_indicator, APP_INDICATOR_TYPE)

struct TrayMenuIndicatorHooks {
  static GtkStatusIcon* fallBack(AppIndicator* indicator) {
    if (auto* tray = static_cast<TrayMenu*>(g_object_get_data(G_OBJECT(indicator), trayKey))) tray->followTrayHost(false);
    // The library holds no icon, so it never hides or drops one.
    return nullptr;
  }
};

static void orvelle_tray_indicator_class_init(OrvelleTrayIndicatorClass* indicatorClass) {
  indicatorClass->parentClass.fallback = TrayMenuIndicatorHooks::fallBack;
  indicatorClass->parentClass.unfallback = nullptr;
}

static void orvelle_tray_indicator_init(OrvelleTrayIndicator*) {}

TrayMenu::TrayMenu(std::string iconNameOrPath, std::function<MenuState()> readState, std::function<void(MenuAction)> perform)
    : readState_(std::move(readState)), perform_(std::move(perform)), iconName_(std::move(iconNameOrPath)) {
  // Sinking the floating reference makes it ours.
  menu_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
  accelerators_ = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_menu_set_accel_group(GTK_MENU(menu_.get()), accelerators_.get());
  // The category by its nick, as app_indicator_new passes it.
  auto* categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
  const GEnumValue* category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  indicator_ = GObjectPtr<AppIndicator>::adopt(APP_INDICATOR(g_object_new(orvelle_tray_indicator_get_type(), "id",
                                                                           applicationIdentifier, "category", category->value_nick,
                                                                           "icon-name", iconName_.c_str(), nullptr)));
  g_type_class_unref(categories);
  app_indicator_set_title(indicator_.get(), iconTitle);
  rebuildNow();
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu_.get()));

  g_object_set_data(G_OBJECT(indicator_.get()), trayKey, this);
  connectionChanged_ = connectSignal(
      indicator_.get(), APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
      +[](AppIndicator*, gboolean connected, gpointer self) { static_cast<TrayMenu*>(self)->followTrayHost(connected); }, this);
}

TrayMenu::~TrayMenu() {
  // The indicator may outlive this menu (the bus holds it a while).
  g_object_set_data(G_OBJECT(indicator_.get()), trayKey, nullptr);
  connectionChanged_.disconnect();
  statusIcon_.reset();
  if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  if (menu_) gtk_widget_destroy(menu_.get());
}

void TrayMenu::setIconVisible(bool visible) {
  iconVisible_ = visible;
  app_indicator_set_status(indicator_.get(), visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  updateStatusIcon();
}

void TrayMenu::followTrayHost(bool takesItem) {
  noTrayHost_ = !takesItem;
  updateStatusIcon();
}

void TrayMenu::updateStatusIcon() {
  const bool wanted = iconVisible_ && noTrayHost_;
  if (!wanted) {
    statusIcon_.reset();
    return;
  }
  if (statusIcon_) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // Shown as it is made. No gtk_status_icon_set_name: on a shown icon it hides
  // and shows it again to rename its window.
  statusIcon_ = GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new_from_icon_name(iconName_.c_str()));
  GtkStatusIcon* icon = statusIcon_.get();
  gtk_status_icon_set_title(icon, iconTitle);
  gtk_status_icon_set_tooltip_text(icon, iconTitle);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // The same menu on either button, as the tray host's icon opens it. The
  // handlers go with the icon.
  g_signal_connect(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer self) { static_cast<TrayMenu*>(self)->popUpMenu(); }),
                   this);
  g_signal_connect(icon, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) { static_cast<TrayMenu*>(self)->popUpMenu(); }),
                   this);
}

void TrayMenu::popUpMenu() {
  // At the pointer of the click that asked for it (the current event).
  gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), nullptr);
}

void TrayMenu::setIconThemePath(const std::string& folder) {
  // The X11 tray icon looks its icon up in GTK's default theme, so the folder
  // goes into that theme's search path too (once).
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  bool present = false;
  for (gint index = 0; index < count; ++index) present = present || g_strcmp0(path[index], folder.c_str()) == 0;
  g_strfreev(path);
  if (!present) gtk_icon_theme_append_search_path(theme, folder.c_str());
  app_indicator_set_icon_theme_path(indicator_.get(), folder.c_str());
  // Looked up again in the folder now searched.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (statusIcon_) gtk_status_icon_set_from_icon_name(statusIcon_.get(), iconName_.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void TrayMenu::refresh() {
  if (pendingRebuild_) return;
  pendingRebuild_ = SourceId(g_idle_add(
      [](gpointer self) -> gboolean {
        auto* tray = static_cast<TrayMenu*>(self);
        tray->pendingRebuild_.forget();
        tray->rebuildNow();
        return G_SOURCE_REMOVE;
      },
      this));
}

void TrayMenu::rebuildNow() {
  GtkWidget* menu = menu_.get();
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);

  for (const MenuEntry& entry : menuEntries(readState_())) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case MenuEntry::Kind::separator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuEntry::Kind::status: {
        // The tray host shows an image only for image menu items.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        item = gtk_image_menu_item_new_with_label(entry.title.c_str());
        GtkWidget* image = gtk_image_new_from_icon_name(freedesktopIconName(entry.symbol).c_str(), GTK_ICON_SIZE_MENU);
        gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), image);
        gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        break;
      }
      case MenuEntry::Kind::note:
        item = gtk_menu_item_new_with_label(entry.title.c_str());
        break;
      case MenuEntry::Kind::item:
        item = gtk_menu_item_new_with_label(entry.title.c_str());
        showShortcut(item, entry.shortcut, accelerators_.get());
        g_object_set_data(G_OBJECT(item), actionKey, GINT_TO_POINTER(static_cast<int>(entry.action)));
        g_signal_connect(item, "activate", G_CALLBACK(onItemActivated), this);
        break;
    }
    gtk_widget_set_sensitive(item, entry.enabled);
    gtk_widget_show_all(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
}

void TrayMenu::onItemActivated(GtkMenuItem* item, gpointer self) {
  auto action = static_cast<MenuAction>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), actionKey)));
  auto* tray = static_cast<TrayMenu*>(self);
  tray->perform_(action);
}

}  // namespace orvelle
