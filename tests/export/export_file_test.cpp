// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's file, end to end: the build with test hooks draws the
// stand-in picture at one size of each kind, 16:9 and other shapes, and
// every pixel of the PNG, decoded whole, must be the stand-in's value
// computed here, in the frame and around it, times the caption as the
// PostScript library rasterises the page at the output's scale, in the
// frame.
// Between the strips and the file lie the target and its height, the
// caption each size gets, the read-back, the rows turned over and libpng:
// a fault in any of them shows here as pixels off, where a mean or a size
// would not.
#include "caption/caption.h"
#include "support/library_page.h"
#include "support/png_io.h"
#include "support/stand_in_picture.h"

#include <algorithm>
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
#include <zlib.h>

extern char **environ;

namespace {

// How the exporter draws a size, and so which stand-in value each output
// pixel gets: where output pixels share picture positions, the stand-in
// stored at the centre tap's position (a quarter of a picture pixel's
// resolution), read back at each output pixel; tap by tap, the output
// pixel's own place. Both are counted from the frame's corner.
enum class stage { shared, per_tap };

// A size, how it is drawn, and the frame that shows the whole picture
// there, worked out by hand: s = a / b picture pixels an output pixel, and
// the frame's bottom-left corner, whole output pixels from the output's.
// Outside the frame the stand-in goes on as the paper does.
struct export_size {
    int width, height;
    stage drawn;
    int a, b, offset_x, offset_y;
    const char *what;
};

const export_size sizes[] = {
    {1920, 1080, stage::shared, 1, 1, 0, 0, "the picture's own size: the window's caption page"},
    {3840, 2160, stage::shared, 1, 2, 0, 0, "a whole multiple"},
    {960, 540, stage::shared, 2, 1, 0, 0, "shared positions, two picture pixels an output pixel"},
    {2560, 1440, stage::shared, 3, 4, 0, 0, "a height the strips do not divide evenly"},
    {2880, 1620, stage::shared, 2, 3, 0, 0, "shared positions at thirds of a picture pixel"},
    {480, 270, stage::shared, 4, 1, 0, 0, "a point a fragment, one draw"},
    {384, 216, stage::per_tap, 5, 1, 0, 0, "tap by tap, one draw of a few tiles"},
    {1366, 768, stage::per_tap, 45, 32, 0, 0, "tap by tap, in two strips"},
    {48, 27, stage::per_tap, 40, 1, 0, 0, "the smallest 16:9 size with a caption"},
    {47, 27, stage::per_tap, 1920, 47, 0, 0, "a frame 26.4 rows high, its page's rows rounded down"},
    {44, 25, stage::per_tap, 480, 11, 0, 0, "a frame 44 wide, next to the narrowest with a caption"},
    {43, 25, stage::per_tap, 1920, 43, 0, 0, "a frame 43 wide, the narrowest with a caption"},
    {2000, 24, stage::per_tap, 45, 1, 978, 0, "a frame 42.7 wide: too narrow for the caption"},
    {32, 18, stage::per_tap, 60, 1, 0, 0, "too small for the caption"},
    {16, 9, stage::per_tap, 120, 1, 0, 0, "the smallest size"},
    {1920, 1200, stage::shared, 1, 1, 0, 60, "16:10, the picture's own span: the window's page in the frame"},
    {2560, 1600, stage::shared, 3, 4, 0, 80, "16:10"},
    {2560, 1080, stage::shared, 1, 1, 320, 0, "21:9, paper either side of the picture"},
    {3440, 1440, stage::shared, 3, 4, 440, 0, "21:9"},
    {5120, 2160, stage::shared, 1, 2, 640, 0, "21:9 at twice the picture"},
    {1280, 1024, stage::shared, 3, 2, 0, 152, "5:4"},
    {1080, 1920, stage::per_tap, 16, 9, 0, 656, "upright: a frame 607.5 rows high"},
    {1440, 2560, stage::per_tap, 4, 3, 0, 875, "upright"},
    {3840, 1600, stage::per_tap, 27, 40, 497, 0, "a frame 2844.4 pixels wide"},
};

// Rounded down, for places left of the frame and below it too.
long long floor_divide(long long n, long long d)
{
    return n / d - (n % d != 0 && (n < 0) != (d < 0));
}

// The stand-in's value at output pixel (x, y), counted from the
// bottom-left.
float stand_in_at(const export_size &s, int x, int y)
{
    int fx = x - s.offset_x, fy = y - s.offset_y;
    if (s.drawn == stage::per_tap)
        return stand_in_value(fx, fy);
    // The centre tap of frame pixel p lies at (p + 0.5) a / b picture
    // pixels, and the stand-in is taken at four times that.
    return stand_in_value(int32_t(floor_divide((4LL * fx + 2) * s.a, s.b)),
                          int32_t(floor_divide((4LL * fy + 2) * s.a, s.b)));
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

        // The library's page at the output's scale, b / a, placed in the
        // frame: the library draws it from its bottom edge up, and the
        // frame's bottom edge is a whole output row.
        library_page page = rasterise_library_page(double(s.b) / s.a);
        bool captioned = page.error.empty();
        if (captioned) {
            ASSERT_EQ(page.width, int(1920.0 * s.b / s.a + 0.5));
            ASSERT_EQ(page.height, int(1080.0 * s.b / s.a + 0.5));
            ASSERT_GE(page.row_length, page.width * 4);
        }
        // Where the library cannot draw the page at that scale, the
        // exporter leaves the caption out, with a note that -q silences
        // (export.lines has the note itself): silent either way.
        EXPECT_TRUE(run.error_output.empty()) << run.error_output;
        int below = s.height - page.height - s.offset_y;
        // The page's red at output column x of row (from the top); white
        // off the page.
        auto red_at = [&](int x, int row) {
            int column = x - s.offset_x, r = row - below;
            if (!captioned || column < 0 || r < 0 || column >= page.width || r >= page.height)
                return 0xff;
            return int(page.red(column, r));
        };
        // White where the page and its neighbours are: there the caption
        // factor is exactly 1, and the pixel must be the stand-in's own
        // level. Under and beside the ink the GPU's power and the
        // texture's sampling may round to the neighbouring level.
        auto white_around = [&](int x, int row) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if (red_at(x + dx, row + dy) != 0xff)
                        return false;
            return true;
        };
        // The frame, in output pixels from the bottom-left: outside it the
        // stand-in's paper.
        double frame_width = 1920.0 * s.b / s.a, frame_height = 1080.0 * s.b / s.a;
        auto in_frame = [&](int x, int y) {
            return x >= s.offset_x && y >= s.offset_y && x + 1 <= s.offset_x + frame_width
                   && y + 1 <= s.offset_y + frame_height;
        };
        long off_by_one = 0, wrong = 0, ink = 0, outside = 0;
        for (int row = 0; row < s.height; row++)
            for (int x = 0; x < s.width; x++) {
                int y = s.height - 1 - row;
                float caption = std::pow(float(red_at(x, row)) / 255.0f, 0.8f);
                int expected = int(std::lround(stand_in_at(s, x, y) * caption * 255.0f));
                int got = int(std::lround(image.at(x, row) * 255.0f));
                bool exact = white_around(x, row);
                ink += red_at(x, row) != 0xff;
                outside += !in_frame(x, y);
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
        bool fills = s.offset_x == 0 && s.offset_y == 0 && frame_width == s.width && frame_height == s.height;
        if (!fills) {
            EXPECT_GT(outside, 0) << "no pixel outside the frame";
        }
        printf("%s: %ld pixels under the caption's ink, %ld of them a level off; %ld outside the frame\n",
               name.c_str(), ink, off_by_one, outside);
        std::filesystem::remove(file);
    }
    std::filesystem::remove_all(folder);
}

// The file's chunks, in order, each its type and data; empty, with the
// reason in error, where the file is not a sequence of whole chunks whose
// checksums hold.
struct png_chunk {
    std::string type, data;
};
std::vector<png_chunk> read_chunks(const std::string &bytes, std::string &error)
{
    std::vector<png_chunk> chunks;
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) {
        error = "no PNG signature";
        return {};
    }
    auto number = [&](std::size_t at) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    };
    std::size_t at = 8;
    while (at != bytes.size()) {
        if (bytes.size() - at < 12 || bytes.size() - at - 12 < number(at)) {
            error = "a chunk cut short at byte " + std::to_string(at);
            return {};
        }
        uint32_t length = number(at);
        png_chunk chunk{bytes.substr(at + 4, 4), bytes.substr(at + 8, length)};
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + at + 4), length + 4);
        if (crc != number(at + 8 + length)) {
            error = chunk.type + ": its checksum does not hold";
            return {};
        }
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

std::string big_endian(std::initializer_list<uint32_t> numbers)
{
    std::string bytes;
    for (uint32_t n : numbers)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((n >> shift) & 0xff);
    return bytes;
}

std::string file_bytes(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What the file says of itself, as an image tool lists it: the colour
// space the levels are meant in, sRGB, with the gAMA and cHRM values that
// stand for it (1/2.2 and the sRGB primaries and white point, in units of
// 1/100000), the program and its version, a title, and no time stamp, so
// that two runs give the very same bytes.
TEST(ExportFile, SaysWhatItIsAndIsTheSameFromRunToRun)
{
    std::string name_template = (std::filesystem::temp_directory_path() / "stillframe_export_chunks_XXXXXX").string();
    ASSERT_NE(mkdtemp(name_template.data()), nullptr) << strerror(errno);
    std::filesystem::path folder = name_template;
    std::string first = (folder / "first.png").string(), second = (folder / "second.png").string();
    for (const std::string &file : {first, second}) {
        run_result run = run_exporter({"-q", "--size", "64x36", "-o", file}, (folder / "err").string());
        ASSERT_EQ(run.status, 0) << run.error_output;
    }
    std::string bytes = file_bytes(first);
    EXPECT_TRUE(bytes == file_bytes(second)) << "two runs gave different bytes";

    std::string error;
    std::vector<png_chunk> chunks = read_chunks(bytes, error);
    ASSERT_FALSE(chunks.empty()) << error;
    std::string software = std::string("Software") + '\0' + "stillframe-export " + STILLFRAME_VERSION;
    std::string title = std::string("Title") + '\0' + "stillframe";
    const png_chunk expected[] = {
        {"IHDR", big_endian({64, 36}) + std::string("\x08\x00\x00\x00\x00", 5)},
        {"gAMA", big_endian({45455})},
        {"sRGB", std::string(1, '\0')}, // perceptual
        {"cHRM", big_endian({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})},
        {"tEXt", software},
        {"tEXt", title},
    };
    // The types in order, a run of IDAT chunks as one: the pixels alone,
    // then the end. The colour space's three chunks may come in any order
    // between the header and the text, as the format allows (libpng 1.6.48
    // writes sRGB before gAMA, earlier versions after it): they are listed
    // sorted.
    std::vector<std::string> types;
    for (const png_chunk &chunk : chunks)
        if (!(chunk.type == "IDAT" && !types.empty() && types.back() == "IDAT"))
            types.push_back(chunk.type);
    if (types.size() > 4)
        std::sort(types.begin() + 1, types.begin() + 4);
    std::string listed;
    for (const std::string &type : types)
        listed += (listed.empty() ? "" : " ") + type;
    EXPECT_EQ(listed, "IHDR cHRM gAMA sRGB tEXt tEXt IDAT IEND");
    // Each described chunk's data: the first of its type for the first one
    // of that type described, the second for the second (the two tEXt).
    for (const png_chunk &described : expected) {
        std::size_t before = 0, seen = 0;
        for (const png_chunk &other : expected) {
            if (&other == &described)
                break;
            before += other.type == described.type;
        }
        const png_chunk *found = nullptr;
        for (const png_chunk &chunk : chunks)
            if (chunk.type == described.type && seen++ == before) {
                found = &chunk;
                break;
            }
        ASSERT_NE(found, nullptr) << "no " << described.type << " chunk number " << before + 1;
        EXPECT_EQ(found->data, described.data) << described.type << " chunk number " << before + 1;
    }
    EXPECT_TRUE(chunks.back().data.empty());
    std::filesystem::remove_all(folder);
}

} // namespace
