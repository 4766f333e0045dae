// SPDX-License-Identifier: GPL-3.0-or-later
// The caption page and its rasterisation through the in-memory file and the
// PostScript library: the same code the program runs, without GL.
#include "caption/caption.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>

namespace {

TEST(CaptionPage, IsExactlyTheThreeLines)
{
    const std::string page(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    EXPECT_EQ(CAPTION_PAGE_LENGTH, 170u);
    EXPECT_EQ(page,
              "%!PS\n"
              "%%BoundingBox: 0 0 1920 1080\n"
              "/DejaVu-Sans-Semi-Condensed findfont 18 scalefont setfont 608 534 moveto 8 0 "
              "(velmontar systems : quiet lanterns : lumifest 1998) ashow\n");
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 3);
    EXPECT_EQ(page.back(), '\n');
    EXPECT_EQ(page.find('\0'), std::string::npos);
}

struct ink_box {
    int left = CAPTION_WIDTH, right = -1, top = CAPTION_HEIGHT, bottom = -1;
    long total = 0, above_baseline = 0;
};

// Rows count from the top of the page; the baseline, 534 units above the
// bottom, runs between rows 545 and 546.
constexpr int first_row_below_baseline = CAPTION_HEIGHT - 534;

ink_box find_ink(const unsigned char *page)
{
    ink_box box;
    for (int row = 0; row < CAPTION_HEIGHT; row++) {
        for (int column = 0; column < CAPTION_WIDTH; column++) {
            int ink = 255 - page[std::size_t(row) * CAPTION_ROW_BYTES + column * 4 + 2];
            if (ink == 0)
                continue;
            box.left = std::min(box.left, column);
            box.right = std::max(box.right, column);
            box.top = std::min(box.top, row);
            box.bottom = std::max(box.bottom, row);
            box.total += ink;
            if (row < first_row_below_baseline)
                box.above_baseline += ink;
        }
    }
    return box;
}

TEST(CaptionRaster, GoesThroughAnInMemoryFileHoldingThePage)
{
    const unsigned char *page = rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, caption_pixels) << "the library's own page, not the blank stand-in";
    ASSERT_TRUE(std::regex_match(caption_path, std::regex("/proc/self/fd/[0-9]+")));
    // The descriptor stays open: its file holds the 170 bytes and no more.
    std::ifstream file(caption_path, std::ios::binary);
    ASSERT_TRUE(file);
    std::string held((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(held, std::string(CAPTION_PAGE, CAPTION_PAGE_LENGTH));
}

TEST(CaptionRaster, DarkGreyTextOnWhiteOnTheBandBetweenThePanes)
{
    const unsigned char *page = rasterise_caption(CAPTION_PAGE, CAPTION_PAGE_LENGTH);
    ASSERT_NE(page, nullptr);
    ink_box ink = find_ink(page);
    ASSERT_GT(ink.total, 0) << "no text on the page";

    // The text starts at x = 608; its letters rise above the baseline (the
    // tallest about 13 pixels at 18 units) and descend only slightly.
    EXPECT_GE(ink.left, 606);
    EXPECT_LE(ink.left, 611);
    EXPECT_GE(ink.top, first_row_below_baseline - 16);
    EXPECT_LE(ink.top, first_row_below_baseline - 11);
    EXPECT_GE(ink.bottom, first_row_below_baseline);
    EXPECT_LE(ink.bottom, first_row_below_baseline + 5);
    EXPECT_GT(double(ink.above_baseline), 0.9 * double(ink.total));
    // Within the paper band between the panes: rows 508 to 571 from the top.
    EXPECT_GE(ink.top, 508);
    EXPECT_LE(ink.bottom, 571);

    // Grey ink, and white everywhere else.
    for (int row = 0; row < CAPTION_HEIGHT; row++) {
        for (int column = 0; column < CAPTION_WIDTH; column++) {
            const unsigned char *pixel = page + std::size_t(row) * CAPTION_ROW_BYTES + column * 4;
            bool in_box = column >= ink.left && column <= ink.right && row >= ink.top && row <= ink.bottom;
            if (!in_box && (pixel[0] != 255 || pixel[1] != 255 || pixel[2] != 255))
                FAIL() << "ink away from the text at column " << column << ", row " << row;
            if (pixel[0] != pixel[1] || pixel[1] != pixel[2])
                FAIL() << "coloured pixel at column " << column << ", row " << row;
        }
    }
}

TEST(CaptionRaster, PagesThatCannotBeUsedGiveABlankWhitePage)
{
    struct bad_page {
        const char *what;
        std::string text;
    };
    const bad_page pages[] = {
        {"not PostScript", "this is no page\n"},
        {"nothing at all", ""},
        {"another page size", "%!PS\n%%BoundingBox: 0 0 100 100\n0 0 moveto 100 100 lineto stroke\n"},
        {"a page that fails to render", "%!PS\n%%BoundingBox: 0 0 1920 1080\n/nosuchoperator load exec\n"},
    };
    for (const bad_page &bad : pages) {
        SCOPED_TRACE(bad.what);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const unsigned char *page = rasterise_caption(bad.text.data(), bad.text.size());
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(page, nullptr);
        std::size_t bytes = std::size_t(CAPTION_ROW_BYTES) * CAPTION_HEIGHT;
        EXPECT_EQ(std::count(page, page + bytes, 0xff), std::ptrdiff_t(bytes)) << "not all white";
        EXPECT_EQ(out, "") << "standard output carries only the timing line";
        EXPECT_NE(err.find("caption left out"), std::string::npos) << err;
    }
}

} // namespace
