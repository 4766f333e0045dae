// SPDX-License-Identifier: GPL-3.0-or-later
// A PNG with each pixel of another repeated: read and written a row at a
// time, so that only two rows are ever held, however large the image.
#include "wallpaper/enlarged_png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// libpng's reason for the last failure, for the line that says why.
char png_reason[256];

void on_png_error(png_structp png, png_const_charp message)
{
    std::snprintf(png_reason, sizeof png_reason, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The two files and libpng's state for them, ended on every way out.
struct enlarging {
    FILE *in = nullptr, *out = nullptr;
    png_structp reader = nullptr, writer = nullptr;
    png_infop read_info = nullptr, write_info = nullptr;
    ~enlarging()
    {
        if (reader)
            png_destroy_read_struct(&reader, &read_info, nullptr);
        if (writer)
            png_destroy_write_struct(&writer, &write_info);
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
    }
};

// Copies the chunks that say what colour space the levels are meant in,
// so that a reader takes the copy's levels as it takes the source's.
void copy_colour_space(png_structp reader, png_infop read_info, png_structp writer, png_infop write_info)
{
    int intent = 0;
    if (png_get_sRGB(reader, read_info, &intent))
        png_set_sRGB(writer, write_info, intent);
    double gamma = 0;
    if (png_get_gAMA(reader, read_info, &gamma))
        png_set_gAMA(writer, write_info, gamma);
    double white_x, white_y, red_x, red_y, green_x, green_y, blue_x, blue_y;
    if (png_get_cHRM(reader, read_info, &white_x, &white_y, &red_x, &red_y, &green_x, &green_y, &blue_x, &blue_y))
        png_set_cHRM(writer, write_info, white_x, white_y, red_x, red_y, green_x, green_y, blue_x, blue_y);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(reader, read_info, &name, &compression, &profile, &length))
        png_set_iCCP(writer, write_info, name, compression, profile, length);
}

bool enlarge(enlarging &files, int factor, std::vector<png_byte> &row, std::vector<png_byte> &wide)
{
    png_structp reader = files.reader, writer = files.writer;
    png_infop read_info = files.read_info, write_info = files.write_info;
    png_init_io(reader, files.in);
    png_read_info(reader, read_info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(reader, read_info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE) {
        std::snprintf(png_reason, sizeof png_reason, "it is interlaced");
        return false;
    }
    // Whole bytes for each sample, so that a pixel is copied as bytes:
    // palettes and grey of fewer bits expanded, transparency to alpha.
    png_set_expand(reader);
    png_read_update_info(reader, read_info);
    depth = png_get_bit_depth(reader, read_info);
    colour = png_get_color_type(reader, read_info);
    std::size_t pixel = png_get_channels(reader, read_info) * std::size_t(depth / 8);
    std::size_t source_width = width;
    if (png_uint_32(PNG_UINT_31_MAX) / png_uint_32(factor) < width ||
        png_uint_32(PNG_UINT_31_MAX) / png_uint_32(factor) < height) {
        std::snprintf(png_reason, sizeof png_reason, "%ux%u is too large to enlarge %d times", unsigned(width),
                      unsigned(height), factor);
        return false;
    }
    row.resize(png_get_rowbytes(reader, read_info));
    wide.resize(row.size() * std::size_t(factor));

    png_init_io(writer, files.out);
    // The repeated rows are each the row above, and the repeated pixels
    // each the one to their left: libpng's choice of filter finds that,
    // and deflate's fastest level makes nearly nothing of what is left.
    png_set_compression_level(writer, Z_BEST_SPEED);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(writer, write_info, width * png_uint_32(factor), height * png_uint_32(factor), depth, colour,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    copy_colour_space(reader, read_info, writer, write_info);
    png_write_info(writer, write_info);
    for (png_uint_32 y = 0; y < height; y++) {
        png_read_row(reader, row.data(), nullptr);
        for (std::size_t x = 0; x < source_width; x++)
            for (int repeat = 0; repeat < factor; repeat++)
                std::memcpy(&wide[(x * std::size_t(factor) + std::size_t(repeat)) * pixel], &row[x * pixel], pixel);
        for (int repeat = 0; repeat < factor; repeat++)
            png_write_row(writer, wide.data());
    }
    png_read_end(reader, nullptr);
    png_write_end(writer, nullptr);
    return true;
}

} // namespace

bool write_enlarged_png(const std::string &source, int factor, const std::string &path, std::string &error)
{
    enlarging files;
    files.in = std::fopen(source.c_str(), "rbe");
    if (!files.in) {
        error = "cannot read " + source + ": " + std::strerror(errno);
        return false;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || !(files.out = fdopen(fd, "wb"))) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    files.reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    files.writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    files.read_info = files.reader ? png_create_info_struct(files.reader) : nullptr;
    files.write_info = files.writer ? png_create_info_struct(files.writer) : nullptr;
    if (!files.read_info || !files.write_info) {
        error = "cannot enlarge " + source + ": out of memory";
        return false;
    }
    // Held outside the jumps below, and freed as the function returns.
    std::vector<png_byte> row, wide;
    png_reason[0] = '\0';
    bool done = false;
    if (setjmp(png_jmpbuf(files.reader)) == 0) {
        if (setjmp(png_jmpbuf(files.writer)) == 0)
            done = enlarge(files, factor, row, wide);
    }
    if (!done) {
        error = "cannot enlarge " + source + " into " + path + ": " + png_reason;
        return false;
    }
    // On the disk before the package that holds it is put in place.
    FILE *out = files.out;
    files.out = nullptr;
    if (std::fflush(out) != 0 || fsync(fileno(out)) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::fclose(out);
        return false;
    }
    if (std::fclose(out) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
