// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's file, end to end: the build with test hooks draws the
// stand-in picture at one size of each kind, and every pixel of the PNG,
// decoded whole, must be the stand-in's value computed here times the
// caption as the PostScript library rasterises the page at that size.
// Between the strips and the file lie the target and its height, the
// caption each size gets, the read-back, the rows turned over and libpng:
// a fault in any of them shows here as pixels off, where a mean or a size
// would not.
#include "caption/caption.h"
#include "support/library_page.h"
#include "support/png_io.h"
#include "support/stand_in_picture.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char **environ;

namespace {

// How the exporter draws a size, and so which stand-in value each output
// pixel gets: where output pixels share picture positions, the stand-in
// stored at the centre tap's position (a quarter of a picture pixel's
// resolution), read back at each output pixel; tap by tap, the output
// pixel's own place.
enum class stage { shared, per_tap };

struct export_size {
    int width, height;
    stage drawn;
    const char *what;
};

const export_size sizes[] = {
    {1920, 1080, stage::shared, "the picture's own size: the window's caption page"},
    {3840, 2160, stage::shared, "a whole multiple"},
    {960, 540, stage::shared, "shared positions, two picture pixels an output pixel"},
    {2560, 1440, stage::shared, "a height 27 does not divide: strips of 53 and 54 rows"},
    {2880, 1620, stage::per_tap, "tap by tap, strips of 60 rows"},
    {480, 270, stage::per_tap, "tap by tap, strips of 10 rows"},
    {48, 27, stage::per_tap, "the smallest size with a caption: strips of one row"},
    {32, 18, stage::per_tap, "too small for the caption"},
    {16, 9, stage::per_tap, "the smallest size"},
};

// The stand-in's value at output pixel (x, y), counted from the
// bottom-left.
float stand_in_at(const export_size &s, int x, int y)
{
    if (s.drawn == stage::per_tap)
        return stand_in_value(uint32_t(x), uint32_t(y));
    // 1920 / width = a / b: the centre tap of pixel p lies at (p + 0.5) a /
    // b picture pixels, and the stand-in is taken at four times that.
    int common = std::gcd(1920, s.width);
    long long a = 1920 / common, b = s.width / common;
    return stand_in_value(uint32_t((4 * x + 2) * a / b), uint32_t((4 * y + 2) * a / b));
}

struct run_result {
    int status = -1;
    std::string error_output;
};

// The exporter with the stand-in picture, as a user runs it.
run_result run_exporter(const std::vector<std::string> &arguments, const std::string &error_file)
{
    std::vector<char *> argv;
    std::string program = STILLFRAME_EXPORTER;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    setenv("STILLFRAME_TEST_PICTURE", "stand_in", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    run_result result;
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.error_output = program + " could not be started: " + strerror(spawned);
        return result;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        result.error_output = std::string("waitpid: ") + strerror(errno);
        return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream errors(error_file);
    std::stringstream text;
    text << errors.rdbuf();
    result.error_output = text.str();
    return result;
}

TEST(ExportFile, EveryPixelIsTheStandInTimesTheLibrarysCaption)
{
    // A folder of this run's own: another checkout's suite may run beside it.
    std::string name_template = (std::filesystem::temp_directory_path() / "stillframe_export_file_XXXXXX").string();
    ASSERT_NE(mkdtemp(name_template.data()), nullptr) << strerror(errno);
    std::filesystem::path folder = name_template;
    for (const export_size &s : sizes) {
        std::string name = std::to_string(s.width) + "x" + std::to_string(s.height);
        SCOPED_TRACE(name + " (" + s.what + ")");
        std::string file = (folder / (name + ".png")).string();
        run_result run = run_exporter({"-q", "--size", name, "-o", file}, (folder / "err").string());
        ASSERT_EQ(run.status, 0) << run.error_output;

        grey_image image;
        std::string error;
        ASSERT_TRUE(read_png(file, image, error)) << error;
        ASSERT_EQ(image.width, s.width);
        ASSERT_EQ(image.height, s.height);

        library_page page = rasterise_library_page(s.width / 1920.0);
        bool captioned = page.error.empty();
        if (captioned) {
            ASSERT_EQ(page.width, s.width);
            ASSERT_EQ(page.height, s.height);
            ASSERT_GE(page.row_length, s.width * 4);
            EXPECT_TRUE(run.error_output.empty()) << run.error_output;
        } else {
            // Where the library cannot draw the page at that scale, the
            // exporter says so and leaves the caption out.
            EXPECT_FALSE(run.error_output.empty()) << "nothing said of the caption left out";
        }
        // White where the page and its neighbours are: there the caption
        // factor is exactly 1, and the pixel must be the stand-in's own
        // level. Under and beside the ink the GPU's power and the
        // texture's sampling may round to the neighbouring level.
        auto white_around = [&](int x, int row) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = row + dy;
                    if (nx >= 0 && ny >= 0 && nx < s.width && ny < s.height && page.red(nx, ny) != 0xff)
                        return false;
                }
            return true;
        };
        long off_by_one = 0, wrong = 0, ink = 0;
        for (int row = 0; row < s.height; row++)
            for (int x = 0; x < s.width; x++) {
                int y = s.height - 1 - row;
                float caption = captioned ? std::pow(page.red(x, row) / 255.0f, 0.8f) : 1.0f;
                int expected = int(std::lround(stand_in_at(s, x, y) * caption * 255.0f));
                int got = int(std::lround(image.at(x, row) * 255.0f));
                bool exact = !captioned || white_around(x, row);
                ink += captioned && page.red(x, row) != 0xff;
                if (got == expected)
                    continue;
                if (!exact && std::abs(got - expected) == 1) {
                    off_by_one++;
                    continue;
                }
                if (++wrong <= 5)
                    ADD_FAILURE() << "at column " << x << ", row " << row << " from the top: " << got
                                  << ", expected " << expected << (exact ? "" : " (by the caption's ink)");
            }
        EXPECT_EQ(wrong, 0) << "pixels not the stand-in times the caption";
        if (captioned) {
            EXPECT_GT(ink, 0) << "the library's page has no ink at this size";
        }
        printf("%s: %ld pixels under the caption's ink, %ld of them a level off\n", name.c_str(), ink, off_by_one);
        std::filesystem::remove(file);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
