// SPDX-License-Identifier: GPL-3.0-or-later
// GNOME's, MATE's and Cinnamon's setters in the process itself: whose the
// background is (the program's, the user's own choice, or not known and
// why), against GSettings' keyfile backend and the desktops' own schemas;
// and what apply leaves where the writes are lost halfway, against a
// stand-in backend, as no real one can be made to lose them on cue. Each
// test runs in a process of its own (GIO picks its backend once).
#define G_SETTINGS_ENABLE_BACKEND
#include "wallpaper/background_xml.h"
#include "wallpaper/wallpaper.h"

#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The program's name, which its pieces write.
const char *const program_name = "stillframe-wallpaper";

namespace {

// A backend that keeps what the first write gives it, as dconf does, but
// whose first instance, the process's own, goes on reading what was there
// when it was made, as dconf's client does where its service never says
// that the database changed; and that loses every later write, as a
// service that has gone away. An instance made later reads what is kept.
std::map<std::string, GVariant *> kept;
int writes = 0;

struct stand_in_backend {
    GSettingsBackend parent;
    std::map<std::string, GVariant *> *seen; // null: reads what is kept
};
struct stand_in_backend_class {
    GSettingsBackendClass parent;
};

int instances = 0;

void stand_in_init(GTypeInstance *instance, gpointer)
{
    auto *self = reinterpret_cast<stand_in_backend *>(instance);
    self->seen = instances++ == 0 ? new std::map<std::string, GVariant *>(kept) : nullptr;
}

GVariant *stand_in_read(GSettingsBackend *backend, const gchar *key, const GVariantType *, gboolean default_value)
{
    if (default_value)
        return nullptr;
    auto *self = reinterpret_cast<stand_in_backend *>(backend);
    std::map<std::string, GVariant *> &values = self->seen ? *self->seen : kept;
    auto found = values.find(key);
    return found == values.end() ? nullptr : g_variant_ref(found->second);
}

gboolean store(gpointer key, gpointer value, gpointer)
{
    auto old = kept.find(static_cast<const char *>(key));
    if (old != kept.end()) {
        g_variant_unref(old->second);
        kept.erase(old);
    }
    if (value)
        kept[static_cast<const char *>(key)] = g_variant_ref_sink(static_cast<GVariant *>(value));
    return FALSE;
}

gboolean stand_in_write_tree(GSettingsBackend *backend, GTree *tree, gpointer origin_tag)
{
    if (writes++ == 0)
        g_tree_foreach(tree, store, nullptr);
    g_settings_backend_changed_tree(backend, tree, origin_tag);
    return TRUE;
}

gboolean stand_in_write(GSettingsBackend *backend, const gchar *key, GVariant *value, gpointer origin_tag)
{
    g_variant_ref_sink(value);
    if (writes++ == 0)
        store(const_cast<gchar *>(key), value, nullptr);
    g_variant_unref(value);
    g_settings_backend_changed(backend, key, origin_tag);
    return TRUE;
}

void stand_in_reset(GSettingsBackend *backend, const gchar *key, gpointer origin_tag)
{
    if (writes++ == 0)
        store(const_cast<gchar *>(key), nullptr, nullptr);
    g_settings_backend_changed(backend, key, origin_tag);
}

gboolean stand_in_get_writable(GSettingsBackend *, const gchar *) { return TRUE; }

GPermission *stand_in_get_permission(GSettingsBackend *, const gchar *) { return g_simple_permission_new(TRUE); }

void stand_in_class_init(gpointer type, gpointer)
{
    GSettingsBackendClass *backend = G_SETTINGS_BACKEND_CLASS(type);
    backend->read = stand_in_read;
    backend->write = stand_in_write;
    backend->write_tree = stand_in_write_tree;
    backend->reset = stand_in_reset;
    backend->get_writable = stand_in_get_writable;
    backend->get_permission = stand_in_get_permission;
}

GType stand_in_type()
{
    static GType type = g_type_register_static_simple(
        G_TYPE_SETTINGS_BACKEND, "StillframeStandInBackend", sizeof(stand_in_backend_class), stand_in_class_init,
        sizeof(stand_in_backend), stand_in_init, GTypeFlags(0));
    return type;
}

class gsettings_desktop : public testing::Test {
protected:
    char folder[64] = "/tmp/stillframe-gsettings-XXXXXX";
    bool made = false; // whether mkdtemp made the folder, whatever name it chose
    wallpaper_set set;

    // The backend by its name, and the user's folders in a fresh one.
    void start(const char *backend)
    {
        ASSERT_NE(mkdtemp(folder), nullptr);
        made = true;
        setenv("XDG_CONFIG_HOME", folder, 1);
        setenv("GSETTINGS_BACKEND", backend, 1);
        unsetenv("GSETTINGS_SCHEMA_DIR");
        set.folder = std::string(folder) + "/backgrounds/stillframe";
        set.monitors = {display_monitor{}, display_monitor{}};
        set.monitors[0].width = 1920;
        set.monitors[0].height = 1080;
        set.monitors[1].width = 1280;
        set.monitors[1].height = 1024;
        set.monitors[1].x = 1920;
        set.files = {{1920, 1080, set.folder + "/stillframe-1920x1080.png"},
                     {1280, 1024, set.folder + "/stillframe-1280x1024.png"}};
        ASSERT_EQ(g_mkdir_with_parents(set.folder.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        std::string command = std::string("rm -rf ") + folder;
        if (made) {
            ASSERT_EQ(system(command.c_str()), 0);
        }
    }

    static void set_string(const char *schema, const char *key, const std::string &value)
    {
        GSettings *settings = g_settings_new(schema);
        ASSERT_TRUE(g_settings_set_string(settings, key, value.c_str()));
        g_settings_sync();
        g_object_unref(settings);
    }
    static std::string owner(const desktop &chosen, const wallpaper_set &set, std::string &error)
    {
        switch (chosen.owner(set, error)) {
        case background_owner::program: return "program";
        case background_owner::other: return "other";
        case background_owner::unknown: return "unknown";
        }
        return "";
    }
};

const desktop *const desktops[] = {&gnome_desktop, &mate_desktop, &cinnamon_desktop};

// The key each desktop shows its picture from, and how it names a file.
struct picture_key {
    const char *schema, *key;
    bool uri;
};
const std::map<std::string, picture_key> picture_keys = {
    {"gnome", {"org.gnome.desktop.background", "picture-uri", true}},
    {"mate", {"org.mate.background", "picture-filename", false}},
    {"cinnamon", {"org.cinnamon.desktop.background", "picture-uri", true}}};

std::string named(const picture_key &key, const std::string &path)
{
    if (!key.uri)
        return path;
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

// The program's after it set the background, and while a key names its
// XML or any picture of its; the user's own choice where a key names
// anything else, the desktop's default among them.
TEST_F(gsettings_desktop, owner_program_or_other)
{
    start("keyfile");
    for (const desktop *chosen : desktops) {
        SCOPED_TRACE(chosen->name);
        const picture_key &key = picture_keys.at(chosen->name);
        std::string error;
        EXPECT_EQ(owner(*chosen, set, error), "other") << "the desktop's default";
        ASSERT_EQ(chosen->apply(set, error), apply_outcome::set) << error;
        EXPECT_EQ(owner(*chosen, set, error), "program") << error;
        for (const auto &[path, whose] : std::map<std::string, std::string>{
                 {set.folder + "/stillframe-1280x1024.png", "program"},
                 // A size no monitor has now: drawn for one before.
                 {set.folder + "/stillframe-3840x2160.png", "program"},
                 {background_xml_path(set), "program"},
                 // Of the monitors' sizes before, and of an earlier version.
                 {set.folder + "/stillframe-1920x1080-1440x900.xml", "program"},
                 {set.folder + "/stillframe.xml", "program"},
                 {set.folder + "/stillframe-notes.xml", "other"},
                 {set.folder + "/stillframe-1920x1080.xml.bak", "other"},
                 {std::string(folder) + "/stillframe-1920x1080.xml", "other"},
                 {set.folder + "/stillframe-1920x1080.jpg", "other"},
                 {set.folder + "/stillframe-axb.png", "other"},
                 {set.folder + "/stillframe-.png", "other"},
                 {set.folder + "/holiday.png", "other"},
                 {std::string(folder) + "/stillframe-1920x1080.png", "other"},
                 {"/usr/share/backgrounds/theirs.png", "other"}}) {
            set_string(key.schema, key.key, named(key, path));
            EXPECT_EQ(owner(*chosen, set, error), whose) << path;
        }
        // Their own choice of no picture at all.
        set_string(key.schema, key.key, "");
        EXPECT_EQ(owner(*chosen, set, error), "other") << "no picture";
    }
}

// GNOME: the program's only where both styles' pictures are.
TEST_F(gsettings_desktop, owner_gnome_dark_style)
{
    start("keyfile");
    std::string error;
    ASSERT_EQ(gnome_desktop.apply(set, error), apply_outcome::set) << error;
    set_string("org.gnome.desktop.background", "picture-uri-dark", "file:///usr/share/backgrounds/theirs-dark.png");
    EXPECT_EQ(owner(gnome_desktop, set, error), "other");
    ASSERT_EQ(gnome_desktop.apply(set, error), apply_outcome::set) << error;
    set_string("org.gnome.desktop.background", "picture-uri", "file:///usr/share/backgrounds/theirs.png");
    EXPECT_EQ(owner(gnome_desktop, set, error), "other");
}

// Not known where the settings cannot be read, with why.
TEST_F(gsettings_desktop, owner_unknown_with_memory_backend)
{
    start("memory");
    for (const desktop *chosen : desktops) {
        std::string error;
        EXPECT_EQ(owner(*chosen, set, error), "unknown") << chosen->name;
        EXPECT_EQ(error, "GSettings' backend is GLib's memory backend, which forgets the background when the program "
                         "ends (is dconf installed?)");
    }
}

TEST_F(gsettings_desktop, owner_unknown_without_schemas)
{
    start("keyfile");
    setenv("XDG_DATA_DIRS", folder, 1);
    for (const auto &[chosen, schema] : std::map<const desktop *, std::string>{
             {&gnome_desktop, "org.gnome.desktop.background"},
             {&mate_desktop, "org.mate.background"},
             {&cinnamon_desktop, "org.cinnamon.desktop.background"}}) {
        std::string error;
        EXPECT_EQ(owner(*chosen, set, error), "unknown") << chosen->name;
        EXPECT_EQ(error, "the settings schema " + schema + " is not installed");
    }
}

TEST_F(gsettings_desktop, owner_unknown_without_a_bus_for_dconf)
{
    start("dconf");
    setenv("DBUS_SESSION_BUS_ADDRESS", (std::string("unix:path=") + folder + "/no_bus").c_str(), 1);
    for (const desktop *chosen : desktops) {
        std::string error;
        EXPECT_EQ(owner(*chosen, set, error), "unknown") << chosen->name;
        EXPECT_EQ(error, "GSettings' backend dconf needs the session bus, and there is none (Could not connect: No "
                         "such file or directory)");
    }
}

// The first write kept but not seen, then every write lost: apply puts
// back what was there, sees that a program started now would still read
// its own value, and says it left the keys changed.
TEST_F(gsettings_desktop, apply_left_changed_when_putting_back_is_lost)
{
    g_io_extension_point_register(G_SETTINGS_BACKEND_EXTENSION_POINT_NAME);
    g_io_extension_point_implement(G_SETTINGS_BACKEND_EXTENSION_POINT_NAME, stand_in_type(), "stand-in", 0);
    start("stand-in");
    std::string error;
    ASSERT_EQ(mate_desktop.apply(set, error), apply_outcome::left_changed);
    std::string xml = "'" + background_xml_path(set) + "'";
    EXPECT_EQ(error, "the settings backend stored org.mate.background picture-filename " + xml
                         + ", but the programs already running do not see it (is its service, dconf-service, running "
                           "without the session's XDG_RUNTIME_DIR?); putting back the settings before it failed too: "
                           "the settings backend did not keep org.mate.background picture-filename reset to its "
                           "default");
    ASSERT_EQ(kept.count("/org/mate/desktop/background/picture-filename"), 1u);
    char *value = g_variant_print(kept["/org/mate/desktop/background/picture-filename"], FALSE);
    EXPECT_EQ(value, xml);
    g_free(value);
}

// MATE and Cinnamon draw a monitor of nearly the shape of the picture
// they drew last (within 0.2, width over height) from that picture: a line
// for each such monitor of another size, naming the monitor whose picture
// it is shown; none for a monitor of the same size, which has that very
// file. GNOME's shell picks each monitor's file on its own.
TEST_F(gsettings_desktop, resampled_where_shapes_are_near)
{
    start("keyfile");
    auto line = [](const char *title, const char *monitor, const char *size, const char *first,
                   const char *first_size) {
        return std::string("the picture is shown resampled: monitor ") + monitor + " (" + size
               + ") has nearly the shape of monitor " + first + " (" + first_size + "), and " + title
               + " draws such monitors from one picture: the " + first_size + " picture, at " + size + " pixels";
    };
    struct row {
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::string> mate;
    };
    const row rows[] = {
        {{{1920, 1080}, {1280, 1024}}, {}},
        {{{1920, 1080}, {1920, 1080}}, {}},
        {{{1920, 1080}, {1440, 900}}, {line("MATE", "DUMMY1", "1440x900", "DUMMY0", "1920x1080")}},
        {{{1440, 900}, {1920, 1080}}, {line("MATE", "DUMMY1", "1920x1080", "DUMMY0", "1440x900")}},
        {{{1920, 1080}, {1280, 720}}, {line("MATE", "DUMMY1", "1280x720", "DUMMY0", "1920x1080")}},
        // Just under 0.2 from 16:9, and just over.
        {{{1920, 1080}, {1520, 960}}, {line("MATE", "DUMMY1", "1520x960", "DUMMY0", "1920x1080")}},
        {{{1920, 1080}, {1504, 960}}, {}},
        // The picture drawn last, not the first: 1280x960 after 1280x1024.
        {{{1920, 1080}, {1280, 1024}, {1280, 960}}, {line("MATE", "DUMMY2", "1280x960", "DUMMY1", "1280x1024")}},
        {{{1920, 1080}, {1440, 900}, {1280, 1024}, {1600, 900}},
         {line("MATE", "DUMMY1", "1440x900", "DUMMY0", "1920x1080")}},
        {{{1920, 1080}, {1440, 900}, {1280, 1024}, {1280, 960}},
         {line("MATE", "DUMMY1", "1440x900", "DUMMY0", "1920x1080"),
          line("MATE", "DUMMY3", "1280x960", "DUMMY2", "1280x1024")}},
    };
    for (const row &each : rows) {
        wallpaper_set monitors;
        monitors.folder = set.folder;
        for (std::size_t i = 0; i < each.sizes.size(); i++) {
            display_monitor monitor;
            monitor.name = "DUMMY" + std::to_string(i);
            monitor.width = each.sizes[i].first;
            monitor.height = each.sizes[i].second;
            monitors.monitors.push_back(monitor);
            std::string path = set.folder + "/stillframe-" + size_text(monitor.width, monitor.height) + ".png";
            bool known = false;
            for (const wallpaper_file &file : monitors.files)
                known = known || file.path == path;
            if (!known)
                monitors.files.push_back({monitor.width, monitor.height, path});
        }
        std::string trace;
        for (const auto &[width, height] : each.sizes)
            trace += size_text(width, height) + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> notes;
        std::string error;
        ASSERT_TRUE(mate_desktop.check(monitors, notes, error)) << error;
        EXPECT_EQ(notes, each.mate);
        notes.clear();
        ASSERT_TRUE(cinnamon_desktop.check(monitors, notes, error)) << error;
        std::vector<std::string> cinnamon;
        for (std::string note : each.mate)
            cinnamon.push_back(note.replace(note.find("MATE"), 4, "Cinnamon"));
        EXPECT_EQ(notes, cinnamon);
        notes.clear();
        ASSERT_TRUE(gnome_desktop.check(monitors, notes, error)) << error;
        EXPECT_EQ(notes, std::vector<std::string>());
    }
}

// The XML named for its set of sizes, in their order, so that other sizes
// are another file; named by their count and a hash where the sizes
// would not fit in a file's name; each name one the program knows again
// as its own, and no other.
TEST(background_xml, named_for_its_sizes)
{
    wallpaper_set set;
    set.folder = "/home/ann/.local/share/backgrounds/stillframe";
    set.files = {{1920, 1080, set.folder + "/stillframe-1920x1080.png"},
                 {1280, 1024, set.folder + "/stillframe-1280x1024.png"}};
    EXPECT_EQ(background_xml_path(set), set.folder + "/stillframe-1920x1080-1280x1024.xml");
    std::swap(set.files[0], set.files[1]);
    EXPECT_EQ(background_xml_path(set), set.folder + "/stillframe-1280x1024-1920x1080.xml");
    set.files.resize(1);
    EXPECT_EQ(background_xml_path(set), set.folder + "/stillframe-1280x1024.xml");
    // Twenty of the longest sizes fit in a name (254 bytes of the 255 a
    // name may have); twenty-one do not.
    set.files.clear();
    for (int i = 0; i < 20; i++)
        set.files.push_back({10000 + i, 10000, ""});
    std::string name = background_xml_path(set).substr(set.folder.size() + 1);
    EXPECT_EQ(name.size(), 254u);
    EXPECT_TRUE(background_xml_name(name)) << name;
    set.files.push_back({10020, 10000, ""});
    name = background_xml_path(set).substr(set.folder.size() + 1);
    EXPECT_EQ(name.substr(0, 20), "stillframe-21-sizes-");
    EXPECT_EQ(name.size(), 20u + 16 + 4);
    EXPECT_TRUE(background_xml_name(name)) << name;
    std::string again = background_xml_path(set);
    EXPECT_EQ(background_xml_path(set), again);
    set.files.back().height = 10001;
    EXPECT_NE(background_xml_path(set), again);
    // At the limit itself: ten sizes of 11 characters and eleven of 10 make
    // a name of exactly 255 bytes, kept as it is; one digit more is hashed.
    set.files.clear();
    std::string sizes;
    for (int i = 0; i < 21; i++) {
        set.files.push_back({i < 10 ? 10000 + i : 1000 + i, 10000, ""});
        sizes += (i ? "-" : "") + std::to_string(set.files.back().width) + "x10000";
    }
    name = background_xml_path(set).substr(set.folder.size() + 1);
    EXPECT_EQ(name, "stillframe-" + sizes + ".xml");
    EXPECT_EQ(name.size(), 255u);
    EXPECT_TRUE(background_xml_name(name)) << name;
    set.files.back().width = 10020;
    name = background_xml_path(set).substr(set.folder.size() + 1);
    EXPECT_EQ(name.substr(0, 20), "stillframe-21-sizes-");
    EXPECT_EQ(name.size(), 20u + 16 + 4);

    for (const auto &[file, programs] : std::map<std::string, bool>{
             {"stillframe.xml", true},
             {"stillframe-1920x1080.xml", true},
             {"stillframe-1920x1080-1280x1024-1920x1200.xml", true},
             {"stillframe-3-sizes-0123456789abcdef.xml", true},
             {"stillframe-.xml", false},
             {"stillframe-1920x1080-.xml", false},
             {"stillframe--1920x1080.xml", false},
             {"stillframe-1920x.xml", false},
             {"stillframe-123456x1080.xml", false},
             {"stillframe-notes.xml", false},
             {"stillframe-1920x1080.xml.bak", false},
             {"stillframe-1920x1080.png", false},
             {"stillframe-3-sizes-0123456789abcde.xml", false},
             {"stillframe-x-sizes-0123456789abcdef.xml", false},
             {"stillframe-1920x1080/stillframe.xml", false},
             {"theirs.xml", false}})
        EXPECT_EQ(background_xml_name(file), programs) << file;
}

} // namespace
