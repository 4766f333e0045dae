// SPDX-License-Identifier: GPL-3.0-or-later
// The lines that say why the picture is not shown, also as desktop
// notifications. Started from the menu, the program's standard error goes
// to the journal, where nobody reads it; started from a terminal, the
// full-screen window covers the terminal. Either way the user sees only a
// black window, so each line said while the window stays goes to the
// notification service (org.freedesktop.Notifications on the session bus,
// through GIO's D-Bus). The line said as the process ends by itself goes
// there only when standard error is not a terminal: on a terminal it is
// seen once the window has gone. Sending never holds up the caller: each
// notification has a thread of its own, which connects and waits for the
// answer there. Where there is no bus or no service, the line on standard
// error is all there is.
//
// A notification about the window is withdrawn (CloseNotification with
// the id its Notify call answered) when it no longer holds: a waiting one
// as the picture's pass begins, every one as the process ends. Its id may
// come after the withdrawal is asked for; the thread that gets it then
// withdraws it itself.
#include "app/app.h"

#include "common/program_names.h"
#include "desktop_bus/notification.h"
#include "desktop_bus/session_address.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A service that is started on demand may take a moment; a thread that
// waits longer is of no harm to anyone.
constexpr gint answer_within_ms = 25000;

// How long the process's end waits for its notifications to be withdrawn
// (and for an id still on its way): ample for a running service, which
// answers within milliseconds, and one that has hung does not keep the
// process much longer.
constexpr int withdrawal_wait_ms = 2000;

// Read on the main thread at start-up, never changed after: the toolkit
// may change the environment later, and reading it from another thread
// meanwhile would not be safe.
std::string bus_address;
bool stderr_terminal;

// What was sent, in the order sent, and the calls still under way: Notify
// calls not yet answered (or given up), and threads closing notifications.
// All under pending_mutex; pending_done tells of each call that ends.
struct sent_notification {
    notification_span span;
    // The Notify call has ended, answered or not.
    bool answered;
    // The id the service answered with; 0 where it did not.
    guint32 id;
    // The withdrawal has been asked for: whoever holds the id closes it.
    bool withdrawn;
};
std::mutex pending_mutex;
std::condition_variable pending_done;
std::vector<sent_notification> sent;
int unanswered;
int closing;
// The process is ending: a line said from now on is not sent, as nothing
// would be left to withdraw it.
bool ending;

// One connection for all the notifications, made by the first that needs
// it, on its own thread. Null where there is no bus to be had. Unlike the
// library's shared session bus, it does not end the process when the bus
// goes away.
GDBusConnection *session_bus()
{
    static GDBusConnection *connection = [] {
        std::string ignored;
        return session_bus_connect(bus_address, ignored);
    }();
    return connection;
}

void closed()
{
    std::lock_guard<std::mutex> lock(pending_mutex);
    closing--;
    pending_done.notify_all();
}

// Closes the notifications of these ids, one after another. Only a
// service that is running has them to close: none is started for it.
void close_notifications(const std::vector<guint32> &ids)
{
    // The connection exists: each id came over it.
    GDBusConnection *bus = session_bus();
    for (guint32 id : ids) {
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "CloseNotification", g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
            withdrawal_wait_ms, nullptr, &error);
        if (reply)
            g_variant_unref(reply);
        g_clear_error(&error);
    }
}

struct notification {
    std::string summary;
    std::string body;
    guchar urgency;
    // Its place in sent.
    size_t index;
};

void send(const notification &notice)
{
    guint32 id = 0;
    if (GDBusConnection *bus = session_bus())
        id = send_notification(bus, notice.summary, notice.body, notice.urgency, -1, answer_within_ms);
    bool close_now;
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        sent[notice.index].answered = true;
        sent[notice.index].id = id;
        close_now = id != 0 && sent[notice.index].withdrawn;
        unanswered--;
        if (close_now)
            closing++;
        pending_done.notify_all();
    }
    // Withdrawn while the id was on its way: this thread alone has it.
    if (close_now) {
        close_notifications({id});
        closed();
    }
}

// Withdraws every notification sent of the spans that no longer hold,
// without waiting: those already answered on a thread of their own, those
// still on their way by the thread that gets their id.
void withdraw(bool waiting_only)
{
    std::vector<guint32> ids;
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        for (sent_notification &notice : sent) {
            if (notice.withdrawn || notice.span == notification_span::beyond_exit
                || (waiting_only && notice.span != notification_span::waiting))
                continue;
            notice.withdrawn = true;
            if (notice.id != 0)
                ids.push_back(notice.id);
        }
        if (ids.empty())
            return;
        closing++;
    }
    try {
        std::thread([ids] {
            close_notifications(ids);
            closed();
        }).detach();
    } catch (const std::system_error &) {
        closed();
    }
}

// Whether every withdrawal asked for has been done, or cannot be: no
// notification about the window is still on its way, and nothing is
// being closed.
bool withdrawals_done()
{
    if (closing != 0)
        return false;
    for (const sent_notification &notice : sent)
        if (!notice.answered && notice.span != notification_span::beyond_exit)
            return false;
    return true;
}

} // namespace

void notifications_setup()
{
    bus_address = session_bus_address();
    stderr_terminal = isatty(STDERR_FILENO);
}

bool notifications_on()
{
    return !bus_address.empty();
}

std::string advice_lines(const std::string &screen, bool running, bool none_wide)
{
    // The picture at the screen's own size is one command away (the
    // exporter's line within 80 characters where it is named as
    // installed, whatever the size); where no monitor can show it, it is
    // as much the background's, and while the black window stays, Escape
    // ends it. The exporter and the wallpaper program are named as the
    // user can run them: build/stillframe-export beside build/stillframe.
    std::string size = screen.empty() ? std::string("WIDTHxHEIGHT") : screen;
    std::string advice = command_beside("stillframe-export") + " --size " + size;
    if (none_wide)
        advice += " saves the picture at the panel's own pixels.\n" + command_beside("stillframe-wallpaper")
                  + " sets it as the background, at each monitor's own pixels.";
    else
        advice += " saves the picture at the screen's size.";
    return advice + (running ? "\nEscape ends the program." : "");
}

void notify_desktop(const std::string &summary, const std::string &line, const std::string &screen,
                    notification_span span, bool none_wide)
{
    if (bus_address.empty() || (span == notification_span::beyond_exit && stderr_terminal))
        return;
    bool running = span != notification_span::beyond_exit;
    // What to do comes first, where a box that shows two lines of the
    // body still shows it; the line follows. Critical while the window
    // stays: desktops show other notifications over a full-screen window
    // only in their list, and this window is full-screen and black.
    std::string advice = advice_lines(screen, running, none_wide);
    notification notice{summary, notification_body_escaped(advice + "\n\n" + line), guchar(running ? 2 : 1), 0};
    size_t index;
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        if (ending && running)
            return;
        index = notice.index = sent.size();
        sent.push_back({span, false, 0, false});
        unanswered++;
    }
    try {
        // Detached: the process leaves through exit_group, which ends it too.
        std::thread(send, std::move(notice)).detach();
    } catch (const std::system_error &) {
        std::lock_guard<std::mutex> lock(pending_mutex);
        sent[index].answered = true;
        unanswered--;
    }
}

void notifications_wait(int most_ms)
{
    std::unique_lock<std::mutex> lock(pending_mutex);
    pending_done.wait_for(lock, std::chrono::milliseconds(most_ms), [] { return unanswered == 0; });
}

void notifications_picture_begun()
{
    withdraw(true);
}

void notifications_withdraw()
{
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        ending = true;
    }
    withdraw(false);
    std::unique_lock<std::mutex> lock(pending_mutex);
    pending_done.wait_for(lock, std::chrono::milliseconds(withdrawal_wait_ms), withdrawals_done);
}
