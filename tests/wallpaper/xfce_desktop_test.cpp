// SPDX-License-Identifier: GPL-3.0-or-later
// Xfce's backdrop properties, set through the real xfconfd on a session
// bus of the test's own, with two monitors of different sizes; every
// property under /backdrop compared with its exact value and type.
#include "support/private_bus.h"
#include "wallpaper/session_bus.h"
#include "wallpaper/wallpaper.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <unistd.h>

// The program's name, which its pieces (the progress line) write.
const char *const program_name = "stillframe-wallpaper";

namespace {

const char *const channel = "xfce4-desktop";

GVariant *xfconf(const char *method, GVariant *params, const char *reply_type, GError **error = nullptr)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
                                                  method, params, G_VARIANT_TYPE(reply_type),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
    g_object_unref(bus);
    return reply;
}

void set(const char *on, const std::string &property, GVariant *value)
{
    GError *error = nullptr;
    GVariant *reply = xfconf("SetProperty", g_variant_new("(ssv)", on, property.c_str(), value), "()", &error);
    ASSERT_NE(reply, nullptr) << error->message;
    g_variant_unref(reply);
}

void set(const std::string &property, GVariant *value) { set(channel, property, value); }

// A method of the bus itself.
GVariant *bus_call(const char *method, GVariant *params, const char *reply_type)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, params, G_VARIANT_TYPE(reply_type),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
}

// What the system's settings give every user under /backdrop, which no
// reset takes away: where desktop-base is installed (on Debian 13
// gnome-control-center needs it), Debian's xfconf reads its profile, which
// gives two monitors by number (monitor0, monitor1) a backdrop each.
std::map<std::string, std::string> system_backdrops;

// Every property of the channel under /backdrop, with its value in
// GVariant's text form, type included where it is not the default; those
// the system's settings give, as they give them, left out.
std::map<std::string, std::string> backdrop()
{
    std::map<std::string, std::string> all;
    GVariant *reply = xfconf("GetAllProperties", g_variant_new("(ss)", channel, "/backdrop"), "(a{sv})");
    if (!reply)
        return all;
    GVariantIter *iter = nullptr;
    g_variant_get(reply, "(a{sv})", &iter);
    const char *name = nullptr;
    GVariant *value = nullptr;
    while (g_variant_iter_loop(iter, "{&sv}", &name, &value)) {
        char *text = g_variant_print(value, TRUE);
        auto given = system_backdrops.find(name);
        if (given == system_backdrops.end() || given->second != text)
            all[name] = text;
        g_free(text);
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return all;
}

std::string as_text(const std::string &path) { return "'" + path + "'"; }

// Two monitors side by side, each with its own picture.
wallpaper_set two_monitors()
{
    wallpaper_set set;
    set.folder = "/home/user/.local/share/backgrounds/stillframe";
    set.monitors = {{"DUMMY0", 0, 0, 1920, 1080, 1, true}, {"DUMMY1", 1920, 0, 1280, 1024, 1, false}};
    set.files = {{1920, 1080, set.folder + "/1920x1080.png"}, {1280, 1024, set.folder + "/1280x1024.png"}};
    return set;
}

const std::string big = "/home/user/.local/share/backgrounds/stillframe/1920x1080.png";
const std::string small = "/home/user/.local/share/backgrounds/stillframe/1280x1024.png";

// One bus for the whole process, as GIO keeps one connection to it.
char *folder = nullptr;
class PrivateBus : public testing::Environment {
    void SetUp() override
    {
        folder = g_dir_make_tmp("stillframe-xfce-XXXXXX", nullptr);
        // xfconfd keeps its channels under the bus's environment's folder.
        setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
        // The system's settings lock one property for this user, as an
        // administrator may: xfconfd then refuses to set it.
        std::string system = std::string(folder) + "/system";
        std::string channels = system + "/xfce4/xfconf/xfce-perchannel-xml";
        ASSERT_EQ(g_mkdir_with_parents(channels.c_str(), 0700), 0);
        const passwd *user = getpwuid(geteuid());
        ASSERT_NE(user, nullptr);
        std::string locked = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
 <property name="backdrop" type="empty">
  <property name="screen0" type="empty">
   <property name="monitorLOCKED" type="empty">
    <property name="workspace0" type="empty">
     <property name="last-image" type="empty" locked=")") + user->pw_name + R"("/>
    </property>
   </property>
  </property>
 </property>
</channel>
)";
        ASSERT_TRUE(g_file_set_contents((channels + "/xfce4-desktop.xml").c_str(), locked.c_str(), -1, nullptr));
        setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
        std::string error;
        ASSERT_TRUE(private_bus_start(folder, {{"org.xfce.Xfconf", XFCONFD}}, error)) << error;
        // None of them on a monitor the cases name.
        system_backdrops = backdrop();
        for (const auto &[name, value] : system_backdrops)
            for (const char *monitor : {"monitorDUMMY", "monitorLOCKED", "monitorOLD"})
                ASSERT_EQ(name.find(monitor), std::string::npos) << name;
    }
    void TearDown() override
    {
        private_bus_stop();
        std::string command = std::string("rm -rf '") + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        g_free(folder);
    }
};
testing::Environment *const bus = testing::AddGlobalTestEnvironment(new PrivateBus);

class XfceDesktop : public testing::Test {
protected:
    // Each case starts from channels with nothing in them.
    void SetUp() override
    {
        for (const char *name : {channel, "xfwm4"}) {
            GVariant *reply = xfconf("ResetProperty", g_variant_new("(ssb)", name, "/", TRUE), "()");
            if (reply)
                g_variant_unref(reply);
        }
        ASSERT_TRUE(backdrop().empty());
    }
};

TEST_F(XfceDesktop, ApplySetsBothPropertiesOnEveryWorkspaceOfEachMonitor)
{
    // The window manager has two workspaces; the first monitor has a
    // backdrop on a third already, whose colour is left alone.
    set("xfwm4", "/general/workspace_count", g_variant_new_int32(2));
    set("/backdrop/screen0/monitorDUMMY0/workspace0/last-image", g_variant_new_string("/usr/share/old.png"));
    set("/backdrop/screen0/monitorDUMMY0/workspace0/image-style", g_variant_new_int32(1));
    set("/backdrop/screen0/monitorDUMMY0/workspace2/color-style", g_variant_new_int32(0));
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(xfce_desktop.check(two_monitors(), notes, error)) << error;
    EXPECT_EQ(notes, std::vector<std::string>{});
    ASSERT_TRUE(xfce_desktop.apply(two_monitors(), error) == apply_outcome::set) << error;
    std::map<std::string, std::string> expected = {
        {"/backdrop/screen0/monitorDUMMY0/workspace2/color-style", "0"}};
    for (int workspace = 0; workspace < 3; ++workspace) {
        for (auto [monitor, file] : {std::pair{"DUMMY0", big}, {"DUMMY1", small}}) {
            std::string base = std::string("/backdrop/screen0/monitor") + monitor + "/workspace" +
                               std::to_string(workspace) + "/";
            expected[base + "last-image"] = as_text(file);
            expected[base + "image-style"] = "5";
        }
    }
    EXPECT_EQ(backdrop(), expected);
}

TEST_F(XfceDesktop, RestorePutsBackEachValueItsTypeAndWhatDidNotExist)
{
    // A path with a quote, a backslash and a line break, and a style kept
    // as another integer type: each comes back as it was. The second
    // monitor had nothing, and has nothing again.
    set("/backdrop/screen0/monitorDUMMY0/workspace0/last-image",
        g_variant_new_string("/home/user/it's a \\ \"new\"\nline.png"));
    set("/backdrop/screen0/monitorDUMMY0/workspace0/image-style", g_variant_new_uint32(3));
    set("/backdrop/screen0/monitorDUMMY0/workspace0/rgba1",
        g_variant_new_parsed("[<0.5>, <0.25>, <0.125>, <1.0>]"));
    const std::map<std::string, std::string> before = backdrop();
    ASSERT_EQ(before.size(), 3u);

    std::vector<std::string> saved;
    std::string error;
    ASSERT_TRUE(xfce_desktop.save(two_monitors(), saved, error)) << error;
    EXPECT_EQ(saved, (std::vector<std::string>{
                         "/backdrop/screen0/monitorDUMMY0/workspace0/image-style uint32 3",
                         "/backdrop/screen0/monitorDUMMY0/workspace0/last-image "
                         "\"/home/user/it's a \\\\ \\\"new\\\"\\nline.png\"",
                         "/backdrop/screen0/monitorDUMMY1/workspace0/image-style",
                         "/backdrop/screen0/monitorDUMMY1/workspace0/last-image",
                     }));
    ASSERT_TRUE(xfce_desktop.apply(two_monitors(), error) == apply_outcome::set) << error;
    ASSERT_EQ(backdrop().at("/backdrop/screen0/monitorDUMMY1/workspace0/last-image"), as_text(small));
    ASSERT_TRUE(xfce_desktop.restore(saved, error)) << error;
    EXPECT_EQ(backdrop(), before);
}

TEST_F(XfceDesktop, RestoreRefusesALineOutsideTheBackdropsAndStillDoesTheRest)
{
    std::vector<std::string> saved = {"/general/workspace_count 9",
                                      "/backdrop/screen0/monitorDUMMY0/workspace0/last-image '/back.png'"};
    std::string error;
    EXPECT_FALSE(xfce_desktop.restore(saved, error));
    EXPECT_EQ(error, "a saved Xfce setting is not a backdrop property: /general/workspace_count");
    EXPECT_EQ(backdrop(), (std::map<std::string, std::string>{
                              {"/backdrop/screen0/monitorDUMMY0/workspace0/last-image", "'/back.png'"}}));
}

TEST_F(XfceDesktop, RestoreOfAPropertyThatIsGoneAlreadyIsDone)
{
    std::string error;
    EXPECT_TRUE(xfce_desktop.restore({"/backdrop/screen0/monitorDUMMY1/workspace0/last-image"}, error)) << error;
}

// What --dry-run lists, for the workspaces that the window manager and the
// properties there already say exist; listing changes nothing.
struct plan_case {
    const char *name;
    std::optional<int> workspace_count; // xfwm4's, where it has one
    std::vector<std::string> existing;  // properties there before, each set to 0
    int workspaces;                     // how many each monitor is given
};

class XfcePlan : public XfceDesktop, public testing::WithParamInterface<plan_case> {};

TEST_P(XfcePlan, ListsEachMonitorsWorkspacesAndChangesNothing)
{
    const plan_case &c = GetParam();
    if (c.workspace_count)
        set("xfwm4", "/general/workspace_count", g_variant_new_int32(*c.workspace_count));
    for (const std::string &property : c.existing)
        set(property, g_variant_new_int32(0));
    const std::map<std::string, std::string> before = backdrop();
    std::vector<std::string> expected;
    for (auto [monitor, file] : {std::pair{"DUMMY0", big}, {"DUMMY1", small}}) {
        for (int workspace = 0; workspace < c.workspaces; ++workspace) {
            std::string base = std::string("xfconf xfce4-desktop /backdrop/screen0/monitor") + monitor +
                               "/workspace" + std::to_string(workspace) + "/";
            expected.push_back(base + "image-style = 5");
            expected.push_back(base + "last-image = " + file);
        }
    }
    EXPECT_EQ(xfce_desktop.plan(two_monitors()), expected);
    EXPECT_EQ(backdrop(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Workspaces, XfcePlan,
    testing::Values(plan_case{"nothing_there", std::nullopt, {}, 1},
                    plan_case{"window_manager_only", 4, {}, 4},
                    // Another monitor's fifth workspace counts for both.
                    plan_case{"more_in_the_properties", 2, {"/backdrop/screen0/monitorOLD/workspace4/image-style"}, 5},
                    plan_case{"fewer_in_the_properties", 3, {"/backdrop/screen0/monitorDUMMY0/workspace1/image-style"}, 3},
                    // A name that only begins like a workspace is none.
                    plan_case{"not_a_workspace", std::nullopt, {"/backdrop/screen0/monitorDUMMY0/workspaces9/x"}, 1}),
    [](const testing::TestParamInfo<plan_case> &row) { return std::string(row.param.name); });

TEST_F(XfceDesktop, NameThatXfconfRefusesChangesNothing)
{
    // xfconf takes no space in a property's name: the second monitor's
    // properties cannot be read, and the first monitor's stay as they were.
    set("/backdrop/screen0/monitorDUMMY0/workspace0/last-image", g_variant_new_string("/usr/share/old.png"));
    const std::map<std::string, std::string> before = backdrop();
    wallpaper_set set = two_monitors();
    set.monitors[1].name = "DUMMY 1";
    std::string error;
    EXPECT_FALSE(xfce_desktop.apply(set, error) == apply_outcome::set);
    EXPECT_EQ(error, "xfconf did not give /backdrop/screen0/monitorDUMMY 1/workspace0/image-style: Property names "
                     "can only include the ASCII characters A-Z, a-z, 0-9, '_', '-', ':', '.', ',', '[', ']', '{', "
                     "'}', '<' and '>', as well as '/' as a separator");
    EXPECT_EQ(backdrop(), before);
}

TEST_F(XfceDesktop, PropertyRefusedHalfWayPutsBackWhatWasSet)
{
    // The second monitor's last-image is locked: by then the first
    // monitor's properties and the second's style are set, and each is
    // put back as it was, there or not.
    set("/backdrop/screen0/monitorDUMMY0/workspace0/last-image", g_variant_new_string("/usr/share/old.png"));
    set("/backdrop/screen0/monitorDUMMY0/workspace0/image-style", g_variant_new_int32(1));
    const std::map<std::string, std::string> before = backdrop();
    wallpaper_set set = two_monitors();
    set.monitors[1].name = "LOCKED";
    std::string error;
    EXPECT_FALSE(xfce_desktop.apply(set, error) == apply_outcome::set);
    EXPECT_EQ(error, "xfconf did not set /backdrop/screen0/monitorLOCKED/workspace0/last-image: Permission denied "
                     "while modifying property \"/backdrop/screen0/monitorLOCKED/workspace0/last-image\" on channel "
                     "\"xfce4-desktop\"");
    EXPECT_EQ(backdrop(), before);
}

TEST_F(XfceDesktop, MonitorsOfOneSizeShareItsPicture)
{
    wallpaper_set set = two_monitors();
    set.monitors[1].width = 1920;
    set.monitors[1].height = 1080;
    set.files.pop_back();
    std::string error;
    ASSERT_TRUE(xfce_desktop.apply(set, error) == apply_outcome::set) << error;
    EXPECT_EQ(backdrop(), (std::map<std::string, std::string>{
                              {"/backdrop/screen0/monitorDUMMY0/workspace0/image-style", "5"},
                              {"/backdrop/screen0/monitorDUMMY0/workspace0/last-image", as_text(big)},
                              {"/backdrop/screen0/monitorDUMMY1/workspace0/image-style", "5"},
                              {"/backdrop/screen0/monitorDUMMY1/workspace0/last-image", as_text(big)},
                          }));
}

// What a run checks before it draws: each case with nothing changed.
TEST_F(XfceDesktop, CheckRefusesWhatTheRunWouldFailOnAndChangesNothing)
{
    set("/backdrop/screen0/monitorDUMMY0/workspace0/last-image", g_variant_new_string("/usr/share/old.png"));
    const std::map<std::string, std::string> before = backdrop();
    const std::pair<const char *, std::string> cases[] = {
        // Locked by the system's settings (the environment's lock file).
        {"LOCKED", "xfconf does not let /backdrop/screen0/monitorLOCKED/workspace0/last-image be changed: the "
                   "system's settings lock it"},
        // A name xfconf takes no space in.
        {"DUMMY 1", "xfconf did not give /backdrop/screen0/monitorDUMMY 1/workspace0/image-style: Property names "
                    "can only include the ASCII characters A-Z, a-z, 0-9, '_', '-', ':', '.', ',', '[', ']', '{', "
                    "'}', '<' and '>', as well as '/' as a separator"},
    };
    for (const auto &[name, line] : cases) {
        wallpaper_set set = two_monitors();
        set.monitors[1].name = name;
        std::vector<std::string> notes;
        std::string error;
        EXPECT_FALSE(xfce_desktop.check(set, notes, error)) << name;
        EXPECT_EQ(error, line);
        EXPECT_EQ(backdrop(), before) << name;
    }
}

TEST_F(XfceDesktop, OwnerIsTheProgramWhereEveryWorkspaceShowsItsPictureAndAnotherWhereNot)
{
    set("xfwm4", "/general/workspace_count", g_variant_new_int32(2));
    std::string error;
    EXPECT_TRUE(xfce_desktop.owner(two_monitors(), error) == background_owner::other);
    ASSERT_TRUE(xfce_desktop.apply(two_monitors(), error) == apply_outcome::set) << error;
    EXPECT_TRUE(xfce_desktop.owner(two_monitors(), error) == background_owner::program) << error;
    // The user's own picture on one monitor's second workspace, then the
    // program's again.
    const std::string second = "/backdrop/screen0/monitorDUMMY1/workspace1/last-image";
    set(second, g_variant_new_string("/home/user/mine.png"));
    EXPECT_TRUE(xfce_desktop.owner(two_monitors(), error) == background_owner::other);
    set(second, g_variant_new_string(small.c_str()));
    EXPECT_TRUE(xfce_desktop.owner(two_monitors(), error) == background_owner::program) << error;
    // The other monitor's picture there.
    set(second, g_variant_new_string(big.c_str()));
    EXPECT_TRUE(xfce_desktop.owner(two_monitors(), error) == background_owner::other);
    set(second, g_variant_new_string(small.c_str()));
    // A workspace made since, with no backdrop of its own yet.
    set("xfwm4", "/general/workspace_count", g_variant_new_int32(3));
    EXPECT_TRUE(xfce_desktop.owner(two_monitors(), error) == background_owner::other);
}

// xfconfd's process, as the bus started it.
pid_t xfconfd_pid()
{
    GVariant *reply = bus_call("GetConnectionUnixProcessID", g_variant_new("(s)", "org.xfce.Xfconf"), "(u)");
    if (!reply)
        return 0;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid_t(pid);
}

// Whether a process is there, and not a zombie left for its parent.
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    std::size_t paren = fields.rfind(')');
    return stat && paren != std::string::npos && paren + 2 < fields.size() && fields[paren + 2] != 'Z';
}

// While one of these is there, the bus has no service file for xfconf:
// once xfconfd has gone, nothing starts it again.
struct xfconf_not_started {
    std::string file = std::string(folder) + "/services/org.xfce.Xfconf.service", text;
    xfconf_not_started()
    {
        std::ifstream in(file);
        std::getline(in, text, '\0');
        std::remove(file.c_str());
        reload();
    }
    ~xfconf_not_started()
    {
        std::ofstream(file) << text;
        reload();
    }
    static void reload()
    {
        if (GVariant *reply = bus_call("ReloadConfig", nullptr, "()"))
            g_variant_unref(reply);
    }
};

// Ends xfconfd as the program's connection sends its SetProperty call
// number `at`, which then finds no xfconf on the bus. SIGTERM, so that
// xfconfd writes its channels as it ends and the changes made before it
// went are still there when it starts again. A filter runs in the
// connection's own thread, which may wait but not call.
struct ending_xfconfd {
    int at;
    pid_t pid;
};

GDBusMessage *end_xfconfd(GDBusConnection *, GDBusMessage *message, gboolean incoming, gpointer data)
{
    auto *ending = static_cast<ending_xfconfd *>(data);
    if (!incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_member(message), "SetProperty") == 0 && --ending->at == 0) {
        kill(ending->pid, SIGTERM);
        for (int i = 0; i < 500 && running(ending->pid); i++)
            usleep(10000);
    }
    return message;
}

TEST_F(XfceDesktop, XfconfdGoingAwayHalfWayLeavesChangesThatRestorePutsBack)
{
    set("/backdrop/screen0/monitorDUMMY1/workspace0/last-image", g_variant_new_string("/usr/share/old.png"));
    const std::map<std::string, std::string> before = backdrop();
    std::vector<std::string> saved;
    std::string error;
    ASSERT_TRUE(xfce_desktop.save(two_monitors(), saved, error)) << error;
    const std::string gone = "The name org.xfce.Xfconf was not provided by any .service files";
    {
        xfconf_not_started not_started;
        // The first monitor's two properties are set; xfconfd goes away
        // as the second monitor's first is sent.
        ending_xfconfd ending{3, xfconfd_pid()};
        ASSERT_GT(ending.pid, 0);
        GDBusConnection *connection = session_bus(error);
        ASSERT_NE(connection, nullptr) << error;
        guint filter = g_dbus_connection_add_filter(connection, end_xfconfd, &ending, nullptr);
        apply_outcome outcome = xfce_desktop.apply(two_monitors(), error);
        g_dbus_connection_remove_filter(connection, filter);
        EXPECT_FALSE(running(ending.pid));
        EXPECT_TRUE(outcome == apply_outcome::left_changed);
        // The call in flight finds xfconfd gone, or going: either is the
        // bus's answer.
        const std::string refused = "xfconf did not set /backdrop/screen0/monitorDUMMY1/workspace0/image-style: ";
        const std::string put_back = "; putting back what was set before it failed too: xfconf did not reset "
                                     "/backdrop/screen0/monitorDUMMY0/workspace0/image-style: " + gone;
        EXPECT_TRUE(error == refused + gone + put_back ||
                    error == refused + "Message recipient disconnected from message bus without replying" + put_back)
            << error;
        // Nothing answers for the background's owner either.
        EXPECT_TRUE(xfce_desktop.owner(two_monitors(), error) == background_owner::unknown);
        EXPECT_EQ(error, "xfconf does not answer: " + gone);
    }
    // xfconfd started again: the first monitor's two properties are as the
    // program left them, and the saved settings put back what was there.
    std::map<std::string, std::string> left = before;
    left["/backdrop/screen0/monitorDUMMY0/workspace0/last-image"] = as_text(big);
    left["/backdrop/screen0/monitorDUMMY0/workspace0/image-style"] = "5";
    EXPECT_EQ(backdrop(), left);
    ASSERT_TRUE(xfce_desktop.restore(saved, error)) << error;
    EXPECT_EQ(backdrop(), before);
}

} // namespace
