// SPDX-License-Identifier: GPL-3.0-or-later
// Grey PNG reading and writing through libpng.
#include "support/png_io.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {
// Converts between PNG files and float brightness through libpng. Reading has libpng reduce any
// colour layout to one grey channel of 8 or 16 bits, then divides by the top level; writing
// clamps, scales and packs one row at a time. Both hold the FILE in a file_handle, so each return
// closes it, and both turn a libpng error into a message and a false result.
struct file_closer {
    void operator()(FILE *file) const { fclose(file); }
};
using file_handle = std::unique_ptr<FILE, file_closer>;
}

bool read_png(const std::string &path, grey_image &image, std::string &error)
{
    file_handle file(fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns non-zero.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "cannot decode " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    int colour = png_get_color_type(png, info);
    // This is the depth in the file; the conversions below bring anything under 16 to 8, so later
    // tests need only ask for 16.
    int bits = png_get_bit_depth(png, info);
    // The palette type also has the colour bit set, so these images go through the grey conversion
    // too.
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && bits < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // A transparent colour becomes an alpha channel first, so the strip below drops both kinds
    // without blending.
    png_set_tRNS_to_alpha(png);
    png_set_strip_alpha(png);
    // Equal channels convert exactly: the screenshots are grey already.
    if (colour & PNG_COLOR_MASK_COLOR)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    if (bits == 16)
        png_set_swap(png);
    // Applies the conversions to info, so that the row size read below is that of the converted
    // rows.
    png_read_update_info(png, info);

    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    std::size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<unsigned char> data(row_bytes * image.height);
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; y++)
        rows[y] = data.data() + row_bytes * y;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);

    image.values.resize(std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < image.values.size(); i++) {
        if (bits == 16) {
            // The swap put the low byte first: bytes 0x34, 0x12 give 0x1234, or 4660.
            unsigned level = data[2 * i] | unsigned(data[2 * i + 1]) << 8;
            image.values[i] = float(level) / 65535.0f;
        } else {
            image.values[i] = float(data[i]) / 255.0f;
        }
    }
    return true;
}

bool write_png(const std::string &path, const grey_image &image, int bits, std::string &error)
{
    file_handle file(fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot encode " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), bits, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows are packed low byte first, while PNG stores the high byte first.
    if (bits == 16)
        png_set_swap(png);
    const float top = bits == 16 ? 65535.0f : 255.0f;
    std::vector<unsigned char> row(std::size_t(image.width) * (bits / 8));
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            // fmax also turns a NaN into 0. At 8 bits 0.5 gives 127.5, which lround takes to 128.
            float v = std::fmin(std::fmax(image.at(x, y), 0.0f), 1.0f);
            unsigned level = unsigned(std::lround(v * top));
            if (bits == 16) {
                row[2 * x] = (unsigned char)(level & 0xff);
                row[2 * x + 1] = (unsigned char)(level >> 8);
            } else {
                row[x] = (unsigned char)level;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
