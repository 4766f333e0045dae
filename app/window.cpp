// Start-up: the toolkit, one full-screen window holding one GL drawing area,
// the signal wiring and the Escape key.
#include "app/app.h"
#include "render/render.h"

#include <gtk/gtk.h>

GTimer *run_timer;

// Escape ends the program whatever modifiers are held; any other key goes on
// to the toolkit's own handling.
static gboolean on_key_press(GtkWidget *, GdkEventKey *event, gpointer)
{
    if (event->keyval == GDK_KEY_Escape)
        app_exit();
    return FALSE;
}

// Full-screen mode takes the monitor the window maps on. When that one is too
// narrow for the picture but another is wide enough (a laptop panel beside
// a larger monitor), the first wide one is taken instead. Widths are in the
// toolkit's logical pixels, the unit of the render handler's width test.
static void go_fullscreen(GtkWindow *window)
{
    GdkDisplay *display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor *own = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window)));
    GdkRectangle geometry{};
    if (own)
        gdk_monitor_get_geometry(own, &geometry);
    if (geometry.width < picture_width) {
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; i++) {
            gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
            if (geometry.width >= picture_width) {
                gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), i);
                return;
            }
        }
    }
    gtk_window_fullscreen(window);
}

static void connect_signal(gpointer instance, const char *signal, GCallback handler)
{
    g_signal_connect_data(instance, signal, handler, nullptr, nullptr, GConnectFlags(0));
}

void app_start()
{
    // First of all, so the printed time includes toolkit start-up, shader
    // build and caption.
    run_timer = g_timer_new();
    standard_streams_setup();

    // A null count: the toolkit sees no command-line arguments. Without a
    // display it prints its own message and ends the process itself.
    gtk_init(nullptr, nullptr);

    // No title or size: full-screen mode sizes the window. The drawing area
    // keeps all its defaults, automatic rendering included.
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *area = gtk_gl_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);

    connect_signal(window, "destroy", G_CALLBACK(gtk_main_quit));
    connect_signal(window, "key_press_event", G_CALLBACK(on_key_press));
    connect_signal(area, "render", G_CALLBACK(on_render));

    gtk_widget_show_all(window);
    go_fullscreen(GTK_WINDOW(window));
    // The window's GdkWindow exists once it has been shown.
    gdk_window_set_cursor(gtk_widget_get_window(window),
                          gdk_cursor_new_for_display(gtk_widget_get_display(window), GDK_BLANK_CURSOR));

    gtk_main();
    app_exit();
}
