// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma: the wallpaper package, and the scripts sent to the shell.
// org.kde.plasmashell on the test's own bus is a STAND-IN
// (support/plasma_shell_stand_in.py): it keeps every script and runs it in
// node against a mock of the shell's desktop scripting API, whose desktops'
// wallpapers are then compared; it reaches what the real shell
// (wallpaper/plasma.sh) cannot be brought to: a desktop that refuses a
// change half-way, a shell that goes away half-way, and the scripts' text.
#include "export/export.h"
#include "support/png_io.h"
#include "support/private_bus.h"
#include "wallpaper/wallpaper.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <tuple>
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
// (its image wallpaper never set), the third an image, centred, whose name
// holds every character that could end a script's string.
const char *const desktops_before = R"({"desktops": [
 {"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.image",
  "config": {"Wallpaper/org.kde.image/General": {"Image": "file:///usr/share/wallpapers/Next/"}}},
 {"id": 7, "screen": 1, "wallpaperPlugin": "org.kde.color",
  "config": {"Wallpaper/org.kde.color/General": {"Color": "0,0,0"}}},
 {"id": 9, "screen": -1, "wallpaperPlugin": "org.kde.image",
  "config": {"Wallpaper/org.kde.image/General": {"Image": "file:///home/u/it's \"a\" \\ back\nslash \u2028 é 😀 \"); x = (\".png",
                                                 "FillMode": "6"}}}
]}
)";
const char *const summary_before = "1 \"org.kde.image\" \"file:///usr/share/wallpapers/Next/\"\n"
                                   "7 \"org.kde.color\" unset\n"
                                   "9 \"org.kde.image\" \"file:///home/u/it's \\\"a\\\" \\\\ back\\nslash \u2028 é 😀 "
                                   "\\\"); x = (\\\".png\" FillMode=6\n";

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
        std::printf("org.kde.plasmashell here is a stand-in for Plasma's shell: "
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
        set.monitors = {{"DP-1", 0, 0, 3840, 2160, 1, 0, 0, true}, {"HDMI-1", 3840, 0, 1280, 1024, 1, 0, 0, false}};
        set.files = {{3840, 2160, pictures + "/3840x2160.png"}, {1280, 1024, pictures + "/1280x1024.png"}};
        for (const wallpaper_file &file : set.files)
            write_text(file.path, "\x89PNG picture of " + std::to_string(file.width) + "x" +
                                      std::to_string(file.height) + "\n");
    }

    // With vanish_at, the stand-in ends after running that script (from 0)
    // without answering.
    void start_shell(int vanish_at = -1)
    {
        std::string vanish = std::to_string(vanish_at);
        const char *argv[] = {SYSTEM_PYTHON, PLASMA_SHELL_STAND_IN, NODE, PLASMA_DESKTOPS_MOCK,
                              state.c_str(), records.c_str(), vanish_at < 0 ? nullptr : vanish.c_str(), nullptr};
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
    // The first run's reading and setting, and the second's reading alone.
    ASSERT_EQ(scripts().size(), 3u);
    EXPECT_EQ(scripts()[2], scripts()[0]);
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
    // Each desktop, on a screen or not, in the stand-in's mock of the shell;
    // the centred one scaled and cropped.
    EXPECT_EQ(summary(), "1 \"org.kde.image\" \"" + url + "\"\n7 \"org.kde.image\" \"" + url + "\"\n9 \"org.kde.image\" \"" +
                             url + "\" FillMode=2\n");
}

TEST_F(KdeDesktop, RestorePutsBackEachDesktopsPluginAndImageExactly)
{
    start_shell();
    std::vector<std::string> saved;
    std::string error;
    ASSERT_TRUE(kde_desktop.save(set, saved, error)) << error;
    EXPECT_EQ(saved, (std::vector<std::string>{
                         "desktop 1 org.kde.image file%3A%2F%2F%2Fusr%2Fshare%2Fwallpapers%2FNext%2F ",
                         "desktop 7 org.kde.color  ",
                         "desktop 9 org.kde.image "
                         "file%3A%2F%2F%2Fhome%2Fu%2Fit's%20%22a%22%20%5C%20back%0Aslash%20%E2%80%A8%20%C3%A9%20%F0%9F%98%80%20%22)"
                         "%3B%20x%20%3D%20(%22.png 6",
                     }));
    EXPECT_EQ(summary(), summary_before);
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    ASSERT_TRUE(kde_desktop.restore(saved, error)) << error;
    // The image wallpaper of the desktop that showed a colour was unset,
    // and is now empty: Plasma takes that for its default. The centred
    // desktop is centred again.
    EXPECT_EQ(summary(), "1 \"org.kde.image\" \"file:///usr/share/wallpapers/Next/\"\n"
                         "7 \"org.kde.color\" \"\"\n"
                         "9 \"org.kde.image\" \"file:///home/u/it's \\\"a\\\" \\\\ back\\nslash \u2028 é 😀 "
                         "\\\"); x = (\\\".png\" FillMode=6\n");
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
    set.monitors = {{"DP-1", 0, 0, 2560, 1440, 1, 0, 0, true}};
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
    // A file where the folder should be: no package, and no script sent
    // but the one that reads each desktop's wallpaper.
    write_text(data + "/wallpapers", "not a folder");
    start_shell();
    std::string error;
    EXPECT_TRUE(kde_desktop.apply(set, error) == apply_outcome::unchanged);
    EXPECT_EQ(error, "cannot make " + data + "/wallpapers: Not a directory");
    ASSERT_EQ(scripts().size(), 1u);
    EXPECT_EQ(scripts()[0].rfind("// Each desktop's wallpaper, for putting back later, after the shell's\n", 0), 0u)
        << scripts()[0];
    EXPECT_EQ(summary(), summary_before);
}

TEST_F(KdeDesktop, NoShellIsOneLineAndNoPackage)
{
    std::vector<std::string> saved, notes;
    std::string error;
    EXPECT_FALSE(kde_desktop.check(set, notes, error));
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) is not running on the session bus");
    error.clear();
    EXPECT_FALSE(kde_desktop.save(set, saved, error));
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) is not running on the session bus");
    error.clear();
    EXPECT_TRUE(kde_desktop.apply(set, error) == apply_outcome::unchanged);
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) is not running on the session bus");
    EXPECT_FALSE(g_file_test((data + "/wallpapers").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(KdeDesktop, ScriptErrorIsTold)
{
    // The shell answers with an error (here the mock cannot read its desktops).
    start_shell();
    write_text(state, R"({"desktops": "none"})");
    std::vector<std::string> saved, notes;
    std::string error;
    EXPECT_FALSE(kde_desktop.save(set, saved, error));
    EXPECT_EQ(error.rfind("Plasma's shell (org.kde.plasmashell) did not run the script: ", 0), 0u) << error;
    // One line, the shell's message without what the engine adds after it.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The run's check asks it first, and is told it alike.
    error.clear();
    EXPECT_FALSE(kde_desktop.check(set, notes, error));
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
                      "/wallpapers/stillframe/ (a centred or tiled FillMode to 2, scaled and cropped)"}));
    EXPECT_FALSE(g_file_test((data + "/wallpapers").c_str(), G_FILE_TEST_EXISTS));
}

// A picture as the exporter writes it (8-bit grey, sRGB), each pixel of
// its own level, so that a pixel out of place shows.
void write_picture(const wallpaper_file &file)
{
    FILE *out = std::fopen(file.path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << file.path;
    std::string error;
    ASSERT_TRUE(png_start(out, file.width, file.height, error)) << error;
    std::vector<unsigned char> row(std::size_t(file.width));
    for (int y = 0; y < file.height; y++) {
        for (int x = 0; x < file.width; x++)
            row[std::size_t(x)] = static_cast<unsigned char>((x * 7 + y * 13 + file.width) % 251);
        ASSERT_TRUE(png_rows(row.data(), 1, file.width, error)) << error;
    }
    ASSERT_TRUE(png_finish(error)) << error;
    ASSERT_EQ(std::fclose(out), 0);
}

// The sRGB chunk's intent, -1 where there is none.
int srgb_intent(const std::string &path)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    int intent = -1;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_info(png, info);
        if (!png_get_sRGB(png, info, &intent))
            intent = -1;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return intent;
}

// Monitors, and the images of the package Plasma is given for them, by
// the shell's release. Plasma 5.27: at scale 1 the picture itself, at a
// whole scale the picture with each pixel repeated that many times each
// way (the size Plasma asks the package for: the pixels times the scale),
// at 1.5 (which the shell draws at 2) the picture itself and a note.
// Plasma 6.3: the picture itself at every whole scale (it asks for the
// monitor's own pixels), and at 1.5 the picture named by the size it asks
// for (the logical size times 2), with a note. A monitor whose size
// another asks for with another picture is given the first one's, with a
// note.
struct package_case {
    const char *name;
    const char *release; // the shell's applicationVersion
    std::vector<display_monitor> monitors;
    // Each image: its name, and the picture's size and the repeats in it.
    std::vector<std::tuple<std::string, std::string, int>> images;
    std::vector<std::string> notes;
};

const package_case package_cases[] = {
    {"scale_one", "5.27.5",
     {{"DP-1", 0, 0, 1920, 1080, 1, 0, 0, true}, {"HDMI-1", 1920, 0, 1280, 1024, 1, 0, 0, false}},
     {{"1920x1080.png", "1920x1080", 1}, {"1280x1024.png", "1280x1024", 1}}, {}},
    {"scale_two", "5.27.5",
     {{"eDP-1", 0, 0, 1280, 800, 2, 640, 400}, {"HDMI-1", 640, 0, 320, 256, 1, 320, 256}},
     {{"2560x1600.png", "1280x800", 2}, {"320x256.png", "320x256", 1}}, {}},
    {"scale_three", "5.27.5", {{"eDP-1", 0, 0, 960, 600, 3, 320, 200}}, {{"2880x1800.png", "960x600", 3}}, {}},
    {"one_size_two_scales", "5.27.5",
     {{"Virtual-0", 0, 0, 640, 360, 1, 640, 360}, {"Virtual-1", 640, 0, 640, 360, 2, 320, 180}},
     {{"640x360.png", "640x360", 1}, {"1280x720.png", "640x360", 2}}, {}},
    {"fractional", "5.27.5",
     {{"HDMI-1", 0, 0, 320, 256, 1, 320, 256}, {"eDP-1", 320, 0, 960, 540, 1.5, 640, 360}},
     {{"320x256.png", "320x256", 1}, {"960x540.png", "960x540", 1}},
     {"the picture is shown resampled: the 960x540 picture is shown on monitor eDP-1 at scale 1.5, which "
      "Plasma's shell draws at scale 2 for the compositor to scale to the monitor's pixels"}},
    {"asked_alike", "5.27.5",
     {{"DP-1", 0, 0, 1280, 720, 1, 1280, 720}, {"eDP-1", 1280, 0, 640, 360, 2, 320, 180}},
     {{"1280x720.png", "1280x720", 1}},
     {"the picture is shown resampled: monitor eDP-1 (640x360 at scale 2) asks Plasma for a 1280x720 image, as "
      "monitor DP-1 does, and is shown the one made for it: the 1280x720 picture, at 640x360 pixels"}},
    {"six_scale_one", "6.3.6",
     {{"DP-1", 0, 0, 1920, 1080, 1, 0, 0, true}, {"HDMI-1", 1920, 0, 1280, 1024, 1, 0, 0, false}},
     {{"1920x1080.png", "1920x1080", 1}, {"1280x1024.png", "1280x1024", 1}}, {}},
    {"six_scale_two", "6.3.6",
     {{"eDP-1", 0, 0, 1280, 800, 2, 640, 400}, {"HDMI-1", 640, 0, 320, 256, 1, 320, 256}},
     {{"1280x800.png", "1280x800", 1}, {"320x256.png", "320x256", 1}}, {}},
    {"six_scale_three", "6.3.6", {{"eDP-1", 0, 0, 960, 600, 3, 320, 200}}, {{"960x600.png", "960x600", 1}}, {}},
    {"six_one_size_two_scales", "6.3.6",
     {{"X11-0", 0, 0, 640, 360, 1, 640, 360}, {"X11-1", 640, 0, 640, 360, 2, 320, 180}},
     {{"640x360.png", "640x360", 1}}, {}},
    // The fractional monitor first: the whole scales still keep their names.
    {"six_fractional", "6.3.6",
     {{"eDP-1", 0, 0, 960, 540, 1.5, 640, 360}, {"HDMI-1", 640, 0, 320, 256, 1, 320, 256}},
     {{"320x256.png", "320x256", 1}, {"1280x720.png", "960x540", 1}},
     {"the picture is shown resampled: Plasma's shell scales the 960x540 picture to 1280x720 for monitor eDP-1 at "
      "scale 1.5 (its size in logical pixels at scale 2) and draws that at the monitor's 960x540 pixels"}},
    {"six_asked_alike", "6.3.6",
     {{"eDP-1", 0, 0, 960, 540, 1.5, 640, 360}, {"DP-1", 640, 0, 1280, 720, 1, 1280, 720}},
     {{"1280x720.png", "1280x720", 1}},
     {"the picture is shown resampled: monitor eDP-1 (960x540 at scale 1.5) asks Plasma for a 1280x720 image, as "
      "monitor DP-1 does, and is shown the one made for it: the 1280x720 picture, at 960x540 pixels"}},
    // What 5.27 asks alike, Plasma 6 does not.
    {"six_whole_scales_never_alike", "6.3.6",
     {{"DP-1", 0, 0, 1280, 720, 1, 1280, 720}, {"eDP-1", 1280, 0, 640, 360, 2, 320, 180}},
     {{"1280x720.png", "1280x720", 1}, {"640x360.png", "640x360", 1}}, {}},
};

// Named in the test's output by its name alone.
void PrintTo(const package_case &c, std::ostream *out) { *out << c.name; }

class PackageImages : public KdeDesktop, public testing::WithParamInterface<package_case> {};

TEST_P(PackageImages, EachSizePlasmaAsksForHoldsThePictureItShowsExactly)
{
    const package_case &c = GetParam();
    set.monitors = c.monitors;
    set.files.clear();
    for (const display_monitor &m : c.monitors) {
        std::string size = std::to_string(m.width) + "x" + std::to_string(m.height);
        bool known = false;
        for (const wallpaper_file &file : set.files)
            known = known || (file.width == m.width && file.height == m.height);
        if (!known)
            set.files.push_back({m.width, m.height, set.folder + "/stillframe-" + size + ".png"});
    }
    for (const wallpaper_file &file : set.files)
        write_picture(file);
    std::string release = desktops_before;
    release.insert(release.find('{') + 1, std::string("\"applicationVersion\": \"") + c.release + "\", ");
    write_text(state, release);
    start_shell();
    std::vector<std::string> notes;
    std::string error;
    ASSERT_TRUE(kde_desktop.check(set, notes, error)) << error;
    EXPECT_EQ(notes, c.notes);
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    const std::string images = data + "/wallpapers/stillframe/contents/images/";
    std::set<std::string> expected{"stillframe/", "stillframe/metadata.json", "stillframe/contents/",
                                   "stillframe/contents/images/"};
    std::string listed;
    for (const auto &[name, picture, factor] : c.images) {
        expected.insert("stillframe/contents/images/" + name);
        listed += ", contents/images/" + name;
        if (factor > 1)
            listed += " (the " + picture + " picture, each pixel " + std::to_string(factor) + "x" +
                      std::to_string(factor) + ")";
        else if (name != picture + ".png")
            listed += " (the " + picture + " picture)";
    }
    EXPECT_EQ(tree(data + "/wallpapers"), expected);
    EXPECT_EQ(kde_desktop.plan(set)[0],
              "write the wallpaper package " + data + "/wallpapers/stillframe (metadata.json" + listed + ")");
    for (const auto &[name, picture, factor] : c.images) {
        const std::string source = set.folder + "/stillframe-" + picture + ".png";
        if (factor == 1) {
            EXPECT_EQ(read_text(images + name), read_text(source)) << name;
            continue;
        }
        grey_image shown, drawn;
        ASSERT_TRUE(read_png(images + name, shown, error)) << error;
        ASSERT_TRUE(read_png(source, drawn, error)) << error;
        ASSERT_EQ(shown.width, drawn.width * factor) << name;
        ASSERT_EQ(shown.height, drawn.height * factor) << name;
        long differ = 0;
        for (int y = 0; y < shown.height; y++)
            for (int x = 0; x < shown.width; x++)
                differ += shown.at(x, y) != drawn.at(x / factor, y / factor);
        EXPECT_EQ(differ, 0) << name << ": pixels not the picture's, each repeated " << factor << " times";
        // Read in the colour space the picture's levels are meant in.
        EXPECT_EQ(srgb_intent(images + name), srgb_intent(source)) << name;
        EXPECT_EQ(srgb_intent(images + name), PNG_sRGB_INTENT_PERCEPTUAL) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Monitors, PackageImages, testing::ValuesIn(package_cases),
                         [](const testing::TestParamInfo<package_case> &param) { return param.param.name; });

// Plasma 6's Qt loads no image over 256 MiB of 32-bit pixels (8192x8192;
// the monitor shows Plasma's own wallpaper instead): a picture larger
// than that is refused by the check and the setting alike, before
// anything is written or changed. Plasma 5.27's Qt has no such limit.
TEST_F(KdeDesktop, PictureLargerThanPlasmaSixLoadsIsRefusedBeforeAnything)
{
    const struct {
        const char *release;
        int width, height;
        bool loaded;
    } cases[] = {
        {"6.3.6", 8193, 8192, false}, {"6.3.6", 8192, 8192, true}, {"5.27.5", 8193, 8192, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.release) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        set.monitors = {{"DP-1", 0, 0, c.width, c.height, 1, c.width, c.height},
                        {"HDMI-1", c.width, 0, 1280, 1024, 1, 1280, 1024}};
        set.files = {{c.width, c.height, set.folder + "/large.png"}, {1280, 1024, set.folder + "/1280x1024.png"}};
        std::string release = desktops_before;
        release.insert(release.find('{') + 1, std::string("\"applicationVersion\": \"") + c.release + "\", ");
        write_text(state, release);
        start_shell();
        std::vector<std::string> notes;
        std::string error;
        EXPECT_EQ(kde_desktop.check(set, notes, error), c.loaded) << error;
        if (!c.loaded) {
            const std::string line = "the 8193x8192 picture of monitor DP-1 is larger than Plasma's shell loads (Qt 6 "
                                     "loads no image over 256 MiB of 32-bit pixels, 8192x8192), and Plasma would "
                                     "show its own wallpaper there";
            EXPECT_EQ(error, line);
            error.clear();
            EXPECT_TRUE(kde_desktop.apply(set, error) == apply_outcome::unchanged);
            EXPECT_EQ(error, line);
            EXPECT_FALSE(g_file_test((data + "/wallpapers").c_str(), G_FILE_TEST_EXISTS));
            // The check's reading and the setting's, and nothing set.
            EXPECT_EQ(scripts().size(), 2u);
            EXPECT_EQ(summary(), summary_before);
        }
        stop_shell();
        remove(records);
        ASSERT_EQ(g_mkdir_with_parents(records.c_str(), 0755), 0);
    }
}

// A desktop that refuses its change half-way through the setting (as one
// whose settings the administrator has made immutable): the desktops set
// before it are put back and read back as they were, and no package is
// left where there was none.
TEST_F(KdeDesktop, DesktopRefusingHalfWayIsPutBackAndReadBack)
{
    write_text(state, std::string(desktops_before).replace(std::string(desktops_before).find("\"id\": 7"), 7,
                                                           "\"id\": 7, \"locked\": true"));
    start_shell();
    std::string error;
    EXPECT_TRUE(kde_desktop.apply(set, error) == apply_outcome::unchanged);
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) did not run the script: Error: desktop 7 is locked");
    // Read, set (desktop 1 changed before 7 refused), put back, read back.
    ASSERT_EQ(scripts().size(), 4u);
    EXPECT_EQ(summary(), summary_before);
    EXPECT_FALSE(g_file_test((data + "/wallpapers/stillframe").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(tree(data + "/wallpapers"), std::set<std::string>{});
}

// The same in a later run: the package from before, which the desktops
// show, is put back as it was.
TEST_F(KdeDesktop, LaterRunRefusedHalfWayPutsBackThePreviousPackage)
{
    start_shell();
    std::string error;
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    const std::string first_summary = summary();
    const std::string image = data + "/wallpapers/stillframe/contents/images/1280x1024.png";
    const std::string first_image = read_text(image);
    // A new picture, and the last desktop now refuses any change.
    std::remove(set.files[1].path.c_str());
    write_text(set.files[1].path, "a newer 1280x1024 picture");
    std::string locked = read_text(state);
    locked.replace(locked.find("\"id\": 9"), 7, "\"id\": 9, \"locked\": true");
    write_text(state, locked);
    EXPECT_TRUE(kde_desktop.apply(set, error) == apply_outcome::unchanged);
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) did not run the script: Error: desktop 9 is locked");
    EXPECT_EQ(summary(), first_summary);
    EXPECT_EQ(read_text(image), first_image);
    EXPECT_EQ(tree(data + "/wallpapers"),
              (std::set<std::string>{"stillframe/", "stillframe/metadata.json", "stillframe/contents/",
                                     "stillframe/contents/images/", "stillframe/contents/images/3840x2160.png",
                                     "stillframe/contents/images/1280x1024.png"}));
}

// A shell that goes away while it sets the desktops: nothing can be put
// back, and the outcome says so; the desktops keep the package they were
// given.
TEST_F(KdeDesktop, ShellGoneHalfWayLeavesItChanged)
{
    start_shell(1); // the reading is script 0, the setting 1
    std::string error;
    EXPECT_TRUE(kde_desktop.apply(set, error) == apply_outcome::left_changed);
    const std::string prefix = "Plasma's shell (org.kde.plasmashell) did not run the script: ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    const std::string tail = "; putting back each desktop's wallpaper failed too: Plasma's shell "
                             "(org.kde.plasmashell) is not running on the session bus";
    ASSERT_GE(error.size(), tail.size());
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail) << error;
    const std::string url = "file://" + data + "/wallpapers/stillframe/";
    EXPECT_EQ(summary(), "1 \"org.kde.image\" \"" + url + "\"\n7 \"org.kde.image\" \"" + url +
                             "\"\n9 \"org.kde.image\" \"" + url + "\" FillMode=2\n");
    EXPECT_TRUE(g_file_test((data + "/wallpapers/stillframe/metadata.json").c_str(), G_FILE_TEST_IS_REGULAR));
    shell = 0; // gone by itself
}

// Whose background the desktops show: the program's while every desktop
// shows the package through the image wallpaper, by its URL or its
// folder's path; another's as soon as one shows anything else.
TEST_F(KdeDesktop, OwnerIsTheProgramOnlyWhileEveryDesktopShowsThePackage)
{
    start_shell();
    std::string error;
    ASSERT_TRUE(kde_desktop.apply(set, error) == apply_outcome::set) << error;
    EXPECT_TRUE(kde_desktop.owner(set, error) == background_owner::program) << error;
    const std::string set_state = read_text(state), url = "file://" + data + "/wallpapers/stillframe/";
    struct {
        std::string from, to;
        background_owner owner;
        std::string why;
    } cases[] = {
        {url, data + "/wallpapers/stillframe", background_owner::program, ""},
        {url, url + "/", background_owner::program, ""},
        {url, "file:///usr/share/wallpapers/Next/", background_owner::other,
         "desktop 1 shows file:///usr/share/wallpapers/Next/"},
        {url, url + "contents/images/1280x1024.png", background_owner::other,
         "desktop 1 shows " + url + "contents/images/1280x1024.png"},
        {"\"org.kde.image\"", "\"org.kde.color\"", background_owner::other, "desktop 1 shows org.kde.color"},
    };
    for (const auto &c : cases) {
        std::string changed = set_state;
        changed.replace(changed.find(c.from), c.from.size(), c.to);
        write_text(state, changed);
        error.clear();
        EXPECT_TRUE(kde_desktop.owner(set, error) == c.owner) << c.to << ": " << error;
        if (c.owner == background_owner::other) {
            EXPECT_EQ(error, c.why);
        }
    }
    stop_shell();
    EXPECT_TRUE(kde_desktop.owner(set, error) == background_owner::unknown);
    EXPECT_EQ(error, "Plasma's shell (org.kde.plasmashell) is not running on the session bus");
}

} // namespace
