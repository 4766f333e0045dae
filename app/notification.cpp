// SPDX-License-Identifier: GPL-3.0-or-later
// The lines that say why the picture is not shown, also as desktop
// notifications. Started from the menu, the program's standard error goes
// to the journal, where nobody reads it, and the user sees only a black
// full-screen window. Each line goes to the notification service
// (org.freedesktop.Notifications on the session bus, through GIO's D-Bus)
// when standard error is not a terminal; on a terminal the line itself is
// seen. Sending never holds up the caller: each notification has a thread
// of its own, which connects and waits for the answer there. Where there
// is no bus or no service, the line on standard error is all there is.
#include "app/app.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A service that is started on demand may take a moment; a thread that
// waits longer is of no harm to anyone.
constexpr gint answer_within_ms = 25000;

// Read on the main thread at start-up, never changed after: the toolkit
// may change the environment later, and reading it from another thread
// meanwhile would not be safe.
std::string bus_address;
bool notifying;

// Notifications sent and not yet answered (or given up), for the one exit
// that waits for them.
std::mutex pending_mutex;
std::condition_variable pending_done;
int pending;

// The session bus as the environment names it: DBUS_SESSION_BUS_ADDRESS,
// else the per-user bus at $XDG_RUNTIME_DIR/bus. Never the library's
// autolaunch, which would start a bus daemon that outlives the program.
std::string session_bus_address()
{
    const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return address;
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return "";
    std::string path = std::string(runtime) + "/bus";
    struct stat socket{};
    if (stat(path.c_str(), &socket) != 0 || !S_ISSOCK(socket.st_mode))
        return "";
    gchar *escaped = g_dbus_address_escape_value(path.c_str());
    std::string found = std::string("unix:path=") + escaped;
    g_free(escaped);
    return found;
}

// One connection for all the notifications, made by the first that needs
// it, on its own thread. Null where there is no bus to be had. Unlike the
// library's shared session bus, it does not end the process when the bus
// goes away.
GDBusConnection *session_bus()
{
    static GDBusConnection *connection = [] {
        GError *error = nullptr;
        GDBusConnection *made = g_dbus_connection_new_for_address_sync(
            bus_address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                 | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        return made;
    }();
    return connection;
}

struct notification {
    std::string summary;
    std::string body;
    guchar urgency;
};

void send(const notification &sent)
{
    if (GDBusConnection *bus = session_bus()) {
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(sent.urgency));
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("org.stillframe.stillframe"));
        const gchar *no_actions[] = {nullptr};
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "Notify",
            g_variant_new("(susss^asa{sv}i)", "Stillframe", guint32(0), "org.stillframe.stillframe",
                          sent.summary.c_str(), sent.body.c_str(), no_actions, &hints, gint32(-1)),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, answer_within_ms, nullptr, &error);
        if (reply)
            g_variant_unref(reply);
        g_clear_error(&error);
    }
    std::lock_guard<std::mutex> lock(pending_mutex);
    pending--;
    pending_done.notify_all();
}

// Some notification services read the body as markup, others show it as
// it is: the three characters that markup would take are escaped, and
// quotes, which both read alike, are left.
std::string escaped(const std::string &text)
{
    std::string result;
    for (char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        default: result += c;
        }
    }
    return result;
}

} // namespace

void notifications_setup()
{
    bus_address = session_bus_address();
    notifying = !bus_address.empty() && !isatty(STDERR_FILENO);
}

bool notifications_on()
{
    return notifying;
}

void notify_desktop(const std::string &summary, const std::string &line, const std::string &screen, bool running)
{
    if (!notifying)
        return;
    // What to do: the picture at the screen's own size is one command
    // away, and while the black window stays, Escape ends it.
    std::string advice = std::string(running ? "Escape ends the program. " : "") + "stillframe-export --size "
                         + (screen.empty() ? "WIDTHxHEIGHT" : screen) + " saves the picture at the screen's size.";
    // Critical while the window stays: desktops show other notifications
    // over a full-screen window only in their list, and this window is
    // full-screen and black.
    notification sent{summary, escaped(line + "\n\n" + advice), guchar(running ? 2 : 1)};
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        pending++;
    }
    try {
        // Detached: the process leaves through exit_group, which ends it too.
        std::thread(send, std::move(sent)).detach();
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> lock(pending_mutex);
        pending--;
    }
}

void notifications_wait(int most_ms)
{
    std::unique_lock<std::mutex> lock(pending_mutex);
    pending_done.wait_for(lock, std::chrono::milliseconds(most_ms), [] { return pending == 0; });
}
