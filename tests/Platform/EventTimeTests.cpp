#include "Platform/EventTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/VirtualDisplay.h"

namespace orvelle {
namespace {

// Outside any event handler, as when an idle callback presents a window.
TEST(EventTimeTests, WithoutACurrentEventAnX11WindowGetsTheServerTimeAndAnUnrealizedOneNone) {
  testing::VirtualDisplay server(320, 240);
  ASSERT_TRUE(server.isRunning());
  setenv("DISPLAY", server.name().c_str(), 1);
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EXPECT_EQ(presentationTime(GTK_WINDOW(window)), static_cast<guint32>(GDK_CURRENT_TIME));
  gtk_widget_realize(window);
  EXPECT_NE(presentationTime(GTK_WINDOW(window)), static_cast<guint32>(GDK_CURRENT_TIME));
  EXPECT_EQ(presentationTime(nullptr), static_cast<guint32>(GDK_CURRENT_TIME));
  gtk_widget_destroy(window);
  // The server goes with this test: nothing dispatches GTK's connection afterwards.
}

}  // namespace
}  // namespace orvelle
