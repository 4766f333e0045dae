// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma: the wallpaper package, and the scripts sent to the shell.
// Plasma's shell cannot run headless here, so org.kde.plasmashell on the
// test's own bus is a STAND-IN (support/plasma_shell_stand_in.py): it
// keeps every script and runs it in node against a mock of the shell's
// desktop scripting API, whose desktops' wallpapers are then compared.
#include "support/private_bus.h"
#include "wallpaper/wallpaper.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The program's name, which its pieces (the progress line) write.
const char *const program_name = "stillframe-wallpaper";

namespace {

std::string read_text(const std::string &path)
{
    gchar *text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &text, &size, nullptr))
        return "(cannot read " + path + ")";
    std::string result(text, size);
    g_free(text);
    return result;
}

void write_text(const std::string &path, const std::string &text)
{
    ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr)) << path;
}

// Every file and folder below root, by its path there; a folder ends in /.
std::set<std::string> tree(const std::string &root, const std::string &below = "")
{
    std::set<std::string> names;
    GDir *dir = g_dir_open((root + "/" + below).c_str(), 0, nullptr);
    if (!dir)
        return names;
    while (const char *name = g_dir_read_name(dir)) {
        std::string path = below + name;
        if (g_file_test((root + "/" + path).c_str(), G_FILE_TEST_IS_DIR)) {
            names.insert(path + "/");
            names.merge(tree(root, path + "/"));
        } else {
            names.insert(path);
        }
    }
    g_dir_close(dir);
    return names;
}

// Three desktops: two screens of the current activity and one of another,
// off screen now. The first shows a package, the second a plain colour
// (its image wallpaper never set), the third an image whose name holds
// every character that could end a script's string.
const char *const desktops_before = R"({"desktops": [
 {"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.image",
  "config": {"Wallpaper/org.kde.image/General": {"Image": "file:///usr/share/wallpapers/Next/"}}},
 {"id": 7, "screen": 1, "wallpaperPlugin": "org.kde.color",
  "config": {"Wallpaper/org.kde.color/General": {"Color": "0,0,0"}}},
 {"id": 9, "screen": -1, "wallpaperPlugin": "org.kde.image",
  "config": {"Wallpaper/org.kde.image/General": {"Image": "file:///home/u/it's \"a\" \\ back\nslash \u2028 é 😀 \"); x = (\".png"}}}
]}
)";
const char *const summary_before = "1 \"org.kde.image\" \"file:///usr/share/wallpapers/Next/\"\n"
                                   "7 \"org.kde.color\" unset\n"
                                   "9 \"org.kde.image\" \"file:///home/u/it's \\\"a\\\" \\\\ back\\nslash \u2028 é 😀 "
                                   "\\\"); x = (\\\".png\"\n";

const char *const metadata_json = R"({
    "KPlugin": {
        "Authors": [
            {
                "Name": "Stillframe"
            }
        ],
        "Description": "The picture drawn at each monitor's own pixels",
        "Id": "stillframe",
        "License": "GPL-3.0-or-later",
        "Name": "Stillframe"
    }
}
)";

// One bus for the whole process, as GIO keeps one connection to it.
char *bus_folder = nullptr;
class PrivateBus : public testing::Environment {
    void SetUp() override
    {
        std::printf("org.kde.plasmashell here is a stand-in for Plasma's shell, which cannot run headless: "
                    "tests/support/plasma_shell_stand_in.py\n");
        bus_folder = g_dir_make_tmp("stillframe-kde-bus-XXXXXX", nullptr);
        std::string error;
        ASSERT_TRUE(private_bus_start(bus_folder, {}, error)) << error;
    }
    void TearDown() override
    {
        private_bus_stop();
        std::string command = std::string("rm -rf '") + bus_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        g_free(bus_folder);
    }
};
testing::Environment *const bus = testing::AddGlobalTestEnvironment(new PrivateBus);

class KdeDesktop : public testing::Test {
protected:
    static void remove(const std::string &path)
    {
        std::string command = "rm -rf '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    void SetUp() override
    {
        char *made = g_dir_make_tmp("stillframe-kde-XXXXXX", nullptr);
        folder = made;
        g_free(made);
        data = folder + "/data";
        records = folder + "/scripts";
        state = folder + "/desktops.json";
        ASSERT_EQ(g_mkdir_with_parents((data + "/backgrounds/stillframe").c_str(), 0755), 0);
        ASSERT_EQ(g_mkdir_with_parents(records.c_str(), 0755), 0);
        write_text(state, desktops_before);
        use_data_home(data);
    }
    void TearDown() override
    {
        stop_shell();
        remove(folder);
    }

    // The pictures of two monitor sizes, each with bytes of its own.
    void use_data_home(const std::string &home)
    {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        std::string pictures = home + "/backgrounds/stillframe";
        ASSERT_EQ(g_mkdir_with_parents(pictures.c_str(), 0755), 0);
        set.folder = pictures;
        set.monitors = {{"DP-1", 0, 0, 3840, 2160, 1, true}, {"HDMI-1", 3840, 0, 1280, 1024, 1, false}};
        set.files = {{3840, 2160, pictures + "/3840x2160.png"}, {1280, 1024, pictures + "/1280x1024.png"}};
        for (const wallpaper_file &file : set.files)
            write_text(file.path, "\x89PNG picture of " + std::to_string(file.width) + "x" +
                                      std::to_string(file.height) + "\n");
    }

    void start_shell()
    {
        const char *argv[] = {SYSTEM_PYTHON, PLASMA_SHELL_STAND_IN, NODE, PLASMA_DESKTOPS_MOCK,
                              state.c_str(), records.c_str(), nullptr};
        int out = -1;
        GError *failure = nullptr;
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                             nullptr, nullptr, &shell, nullptr, &out, nullptr, &failure))
            << failure->message;
        // The stand-in says ready once it owns the shell's name.
        std::string line;
        char c = 0;
        while (read(out, &c, 1) == 1 && c != '\n')
            line += c;
        close(out);
        ASSERT_EQ(line, "ready");
    }
    void stop_shell()
    {
        if (!shell)
            return;
        kill(shell, SIGTERM);
        waitpid(shell, nullptr, 0);
        shell = 0;
    }

    std::string summary() { return read_text(state + ".summary"); }
    // The scripts the stand-in got, in order.
    std::vector<std::string> scripts()
    {
        std::vector<std::string> got;
        for (int i = 0; g_file_test((records + "/script-" + std::to_string(i) + ".js").c_str(), G_FILE_TEST_EXISTS);
             ++i)
            got.push_back(read_text(records + "/script-" + std::to_string(i) + ".js"));
        return got;
    }

    std::string folder, data, records, state;
    wallpaper_set set;
    GPid shell = 0;
};

TEST_F(KdeDesktop, PackageHoldsTheDescriptionAndEachPictureByItsSize)
{
    start_shell();
    std::string error;
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    // Nothing else in the folder: no hidden half-made package left.
    EXPECT_EQ(tree(data + "/wallpapers"),
              (std::set<std::string>{"stillframe/", "stillframe/metadata.json", "stillframe/contents/",
                                     "stillframe/contents/images/", "stillframe/contents/images/3840x2160.png",
                                     "stillframe/contents/images/1280x1024.png"}));
    const std::string package = data + "/wallpapers/stillframe";
    EXPECT_EQ(read_text(package + "/metadata.json"), metadata_json);
    for (const wallpaper_file &file : set.files) {
        std::string image = package + "/contents/images/" + std::to_string(file.width) + "x" +
                            std::to_string(file.height) + ".png";
        EXPECT_EQ(read_text(image), read_text(file.path)) << image;
        // A file of the package's own: Plasma's package loader follows no
        // link that leads out of the package.
        struct stat about {};
        ASSERT_EQ(lstat(image.c_str(), &about), 0) << image;
        EXPECT_TRUE(S_ISREG(about.st_mode)) << image;
    }
}

TEST_F(KdeDesktop, FailedPackageLeavesThePreviousOneWhole)
{
    start_shell();
    std::string error;
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    const std::set<std::string> first = tree(data + "/wallpapers");
    // The second picture is not there: the new package fails half-way.
    wallpaper_set broken = set;
    broken.files[1].path = set.folder + "/missing.png";
    EXPECT_FALSE(kde_desktop.apply(broken, error) == apply_outcome::set);
    EXPECT_EQ(error, "cannot link " + set.folder + "/missing.png into the wallpaper package: No such file or directory");
    EXPECT_EQ(tree(data + "/wallpapers"), first);
    EXPECT_EQ(read_text(data + "/wallpapers/stillframe/contents/images/1280x1024.png"), read_text(set.files[1].path));
    // The first run's reading and setting; none of the second's.
    EXPECT_EQ(scripts().size(), 2u);
}

TEST_F(KdeDesktop, ScriptGivesEveryDesktopThePackage)
{
    start_shell();
    std::string error;
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    const std::string url = "file://" + data + "/wallpapers/stillframe/";
    // What each desktop has is read first, for putting it back on a failure.
    ASSERT_EQ(scripts().size(), 2u);
    EXPECT_NE(scripts()[1].find("var image = \"" + url + "\";"), std::string::npos) << scripts()[1];
    // Each desktop, on a screen or not, in the stand-in's mock of the shell.
    EXPECT_EQ(summary(), "1 \"org.kde.image\" \"" + url + "\"\n7 \"org.kde.image\" \"" + url + "\"\n9 \"org.kde.image\" \"" +
                             url + "\"\n");
}

TEST_F(KdeDesktop, RestorePutsBackEachDesktopsPluginAndImageExactly)
{
    start_shell();
    std::vector<std::string> saved;
    std::string error;
    ASSERT_TRUE(kde_desktop.save(set, saved, error)) << error;
    EXPECT_EQ(saved, (std::vector<std::string>{
                         "desktop 1 org.kde.image file%3A%2F%2F%2Fusr%2Fshare%2Fwallpapers%2FNext%2F",
                         "desktop 7 org.kde.color ",
                         "desktop 9 org.kde.image "
                         "file%3A%2F%2F%2Fhome%2Fu%2Fit's%20%22a%22%20%5C%20back%0Aslash%20%E2%80%A8%20%C3%A9%20%F0%9F%98%80%20%22)"
                         "%3B%20x%20%3D%20(%22.png",
                     }));
    EXPECT_EQ(summary(), summary_before);
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    ASSERT_TRUE(kde_desktop.restore(saved, error)) << error;
    // The image wallpaper of the desktop that showed a colour was unset,
    // and is now empty: Plasma takes that for its default.
    EXPECT_EQ(summary(), "1 \"org.kde.image\" \"file:///usr/share/wallpapers/Next/\"\n"
                         "7 \"org.kde.color\" \"\"\n"
                         "9 \"org.kde.image\" \"file:///home/u/it's \\\"a\\\" \\\\ back\\nslash \u2028 é 😀 "
                         "\\\"); x = (\\\".png\"\n");
    EXPECT_EQ(scripts().size(), 4u);
    // Every script is plain ASCII: the odd image above, U+2028 among it,
    // reaches the shell only as escapes, so no engine can take a character
    // of it for the end of a line.
    for (const std::string &script : scripts())
        EXPECT_EQ(std::find_if(script.begin(), script.end(), [](char c) { return (c & 0x80) != 0; }), script.end())
            << script;
}

TEST_F(KdeDesktop, DataFolderOfAnyNameGivesThePackagesOwnUrl)
{
    // Quotes, a backslash and a line break in the folder's name.
    std::string odd = folder + "/it's \"odd\" \\ \n data";
    use_data_home(odd);
    start_shell();
    std::string error;
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    EXPECT_TRUE(g_file_test((odd + "/wallpapers/stillframe/metadata.json").c_str(), G_FILE_TEST_IS_REGULAR));
    // The Image the script wrote names that folder.
    std::string first = summary().substr(0, summary().find('\n'));
    const std::string head = "1 \"org.kde.image\" \"";
    ASSERT_EQ(first.rfind(head, 0), 0u) << first;
    std::string url = first.substr(head.size(), first.size() - head.size() - 1);
    ASSERT_EQ(url.find_first_of("\"\\ \n"), std::string::npos) << url;
    char *path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
    ASSERT_NE(path, nullptr) << url;
    EXPECT_EQ(std::string(path), odd + "/wallpapers/stillframe/");
    g_free(path);
}

TEST_F(KdeDesktop, SecondPackageReplacesTheFirstWhole)
{
    start_shell();
    std::string error;
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    // One monitor now, at a new size, and a new picture for it.
    set.monitors = {{"DP-1", 0, 0, 2560, 1440, 1, true}};
    set.files = {{2560, 1440, set.folder + "/2560x1440.png"}};
    write_text(set.files[0].path, "the 2560x1440 picture");
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    EXPECT_EQ(tree(data + "/wallpapers"),
              (std::set<std::string>{"stillframe/", "stillframe/metadata.json", "stillframe/contents/",
                                     "stillframe/contents/images/", "stillframe/contents/images/2560x1440.png"}));
    EXPECT_EQ(read_text(data + "/wallpapers/stillframe/contents/images/2560x1440.png"), "the 2560x1440 picture");
}

TEST_F(KdeDesktop, UnwritableWallpapersFolderChangesNoSetting)
{
    // A file where the folder should be: no package, and no script sent.
    write_text(data + "/wallpapers", "not a folder");
    start_shell();
    std::string error;
    EXPECT_FALSE(kde_desktop.apply(set, error) == apply_outcome::set);
    EXPECT_EQ(error, "cannot make " + data + "/wallpapers: Not a directory");
    EXPECT_EQ(scripts(), std::vector<std::string>{});
}

TEST_F(KdeDesktop, NoShellIsOneLineAndNoPackage)
{
    std::vector<std::string> saved;
    std::string error;
    EXPECT_FALSE(kde_desktop.save(set, saved, error));
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) is not running on the session bus");
    error.clear();
    EXPECT_FALSE(kde_desktop.apply(set, error) == apply_outcome::set);
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) is not running on the session bus");
    EXPECT_FALSE(g_file_test((data + "/wallpapers").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(KdeDesktop, ScriptErrorIsTold)
{
    // The shell answers with an error (here the mock cannot read its desktops).
    start_shell();
    write_text(state, R"({"desktops": "none"})");
    std::vector<std::string> saved;
    std::string error;
    EXPECT_FALSE(kde_desktop.save(set, saved, error));
    EXPECT_EQ(error.rfind("Plasma's shell (org.kde.plasmashell) did not run the script: ", 0), 0u) << error;
    // Setting and putting back are told it alike: neither is a success.
    error.clear();
    EXPECT_FALSE(kde_desktop.apply(set, error) == apply_outcome::set);
    EXPECT_EQ(error.rfind("Plasma's shell (org.kde.plasmashell) did not run the script: ", 0), 0u) << error;
    error.clear();
    EXPECT_FALSE(kde_desktop.restore({"desktop 1 org.kde.image file%3A%2F%2F%2Fusr%2Fshare%2Fwallpapers%2FNext%2F"},
                                     error));
    EXPECT_EQ(error.rfind("Plasma's shell (org.kde.plasmashell) did not run the script: ", 0), 0u) << error;
}

TEST_F(KdeDesktop, PlanNamesThePackageAndTheImage)
{
    EXPECT_EQ(kde_desktop.plan(set),
              (std::vector<std::string>{
                  "write the wallpaper package " + data +
                      "/wallpapers/stillframe (metadata.json, contents/images/3840x2160.png, "
                      "contents/images/1280x1024.png)",
                  "set every Plasma desktop's wallpaper plugin to org.kde.image and its Image to file://" + data +
                      "/wallpapers/stillframe/"}));
    EXPECT_FALSE(g_file_test((data + "/wallpapers").c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
