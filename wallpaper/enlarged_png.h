// SPDX-License-Identifier: GPL-3.0-or-later
// A PNG made of another with each pixel repeated, for the desktops that
// show an image at a whole multiple of the pixels they ask it for: shown
// there, each block of repeats becomes the one pixel it came from.
#pragma once

#include <string>

// Writes to path, a new file, the PNG at source with each of its pixels
// repeated factor times across and factor times down; its colour type,
// depth and colour-space chunks as the source's. The source must not be
// interlaced (the program's pictures never are). False with why.
bool write_enlarged_png(const std::string &source, int factor, const std::string &path, std::string &error);
