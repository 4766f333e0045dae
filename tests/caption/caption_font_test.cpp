// SPDX-License-Identifier: GPL-3.0-or-later
// The caption's font: after set-up the name the page asks for must resolve
// to DejaVu Sans Condensed. The check renders the same line with Ghostscript
// told the font file directly, and with the Helvetica-Narrow that
// Ghostscript substitutes for unknown names, and compares the ink.
#include "caption/caption.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Red channel of the program's own rasterisation, rows from the top.
std::vector<unsigned char> program_page()
{
    const unsigned char *page = rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    std::vector<unsigned char> red(std::size_t(CAPTION_WIDTH) * CAPTION_HEIGHT);
    for (std::size_t i = 0; i < red.size(); i++)
        red[i] = page[i * 4 + 2];
    return red;
}

// The caption line rendered by Ghostscript (as 8-bit grey, with the
// anti-aliasing the PostScript library asks for) in the named font. The
// name StillframeCheck comes from a Fontmap of its own that names the
// DejaVu Sans Condensed file (it stands in for the system's Fontmap).
std::vector<unsigned char> ghostscript_page(const std::string &font, std::string &error)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("caption-font-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Fontmap") << "/StillframeCheck (" << DEJAVU_SANS_CONDENSED << ") ;\n";
    std::string page(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    page.replace(page.find("/DejaVu-Sans-Semi-Condensed"), 27, "/" + font);
    std::ofstream(dir / "page.ps") << page << "showpage\n";

    std::string command = std::string(GHOSTSCRIPT) +
                          " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -g1920x1080"
                          " -dTextAlphaBits=4 -dGraphicsAlphaBits=2 -sOutputFile=-";
    if (font == "StillframeCheck")
        command += " -sFONTMAP='" + (dir / "Fontmap").string() + "'";
    command += " '" + (dir / "page.ps").string() + "'";
    FILE *pipe = popen(command.c_str(), "r");
    std::vector<unsigned char> bytes;
    if (pipe) {
        unsigned char buffer[65536];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        pclose(pipe);
    }
    std::filesystem::remove_all(dir);

    // P5, then width, height and maximum, with # comment lines between.
    std::size_t at = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && at < bytes.size()) {
        if (std::isspace(bytes[at])) {
            at++;
        } else if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                at++;
        } else {
            std::string field;
            while (at < bytes.size() && !std::isspace(bytes[at]))
                field += char(bytes[at++]);
            fields.push_back(field);
        }
    }
    at++;
    std::size_t size = std::size_t(CAPTION_WIDTH) * CAPTION_HEIGHT;
    if (fields.size() != 4 || fields[0] != "P5" || fields[1] != "1920" || fields[2] != "1080" ||
        bytes.size() - at != size) {
        error = "Ghostscript gave no 1920x1080 page: " + command;
        return {};
    }
    return std::vector<unsigned char>(bytes.begin() + std::ptrdiff_t(at), bytes.end());
}

struct ink_extent {
    int left = 1 << 30, right = -1;
    long total = 0;
};

ink_extent ink_of(const std::vector<unsigned char> &red)
{
    ink_extent e;
    for (std::size_t i = 0; i < red.size(); i++) {
        if (red[i] == 255)
            continue;
        int column = int(i % CAPTION_WIDTH);
        e.left = std::min(e.left, column);
        e.right = std::max(e.right, column);
        e.total += 255 - red[i];
    }
    return e;
}

TEST(CaptionFont, IsDejaVuSansCondensed)
{
    std::string error;
    auto ours = program_page();
    auto condensed = ghostscript_page("StillframeCheck", error);
    ASSERT_FALSE(condensed.empty()) << error;
    auto narrow = ghostscript_page("Helvetica-Narrow", error);
    ASSERT_FALSE(narrow.empty()) << error;

    // Same renderer, same font file: the same pixels, give or take rounding.
    long differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < ours.size(); i++) {
        int d = std::abs(int(ours[i]) - int(condensed[i]));
        differing += d > 2;
        largest = std::max(largest, d);
    }
    EXPECT_EQ(differing, 0) << "pixels differ from DejaVu Sans Condensed by up to " << largest << " levels";

    ink_extent a = ink_of(ours), b = ink_of(condensed), c = ink_of(narrow);
    EXPECT_NEAR(a.right - a.left, b.right - b.left, 1);
    EXPECT_GT(std::abs((a.right - a.left) - (c.right - c.left)), 20)
        << "the line is as wide as in Helvetica-Narrow, Ghostscript's substitute";
}

} // namespace
