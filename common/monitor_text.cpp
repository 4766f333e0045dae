// SPDX-License-Identifier: GPL-3.0-or-later
// A monitor's name and extent in the words both programs use, so that the
// window's lines and the wallpaper program's dry run tell one monitor the
// same way.
#include "common/display_monitors.h"

#include <charconv>
#include <cmath>

bool layout_in_logical_pixels(const std::vector<display_monitor> &monitors)
{
    for (const display_monitor &monitor : monitors)
        if (monitor.layout_width != monitor.width || monitor.layout_height != monitor.height)
            return true;
    return false;
}

std::string monitor_label(const std::string &name, std::size_t index)
{
    return name.empty() ? "#" + std::to_string(index + 1) : name;
}

std::string size_text(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string scale_text(double scale)
{
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, std::round(scale * 100) / 100);
    return std::string(text, written.ptr);
}

std::string monitor_extent(const display_monitor &monitor, bool logical_layout)
{
    std::string place = " at " + std::to_string(monitor.x) + "," + std::to_string(monitor.y);
    if (!logical_layout)
        return size_text(monitor.width, monitor.height) + place + " in device pixels, scale "
               + scale_text(monitor.scale);
    return size_text(monitor.layout_width, monitor.layout_height) + place + " in logical pixels, scale "
           + scale_text(monitor.scale) + ", " + size_text(monitor.width, monitor.height) + " device pixels";
}
