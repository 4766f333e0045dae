// SPDX-License-Identifier: GPL-3.0-or-later
// The words both programs tell a monitor in: its label, and its size and
// place in the layout's unit, for the cases no window system here gives
// (a monitor without a name, scales between the ones the tests' layouts
// have).
#include "common/display_monitors.h"

#include <gtest/gtest.h>

namespace {

display_monitor monitor(const char *name, int x, int y, int width, int height, double scale, int layout_width,
                        int layout_height)
{
    display_monitor m;
    m.name = name;
    m.x = x;
    m.y = y;
    m.width = width;
    m.height = height;
    m.scale = scale;
    m.layout_width = layout_width;
    m.layout_height = layout_height;
    return m;
}

TEST(MonitorText, LabelIsTheConnectorElseTheNumberFromOne)
{
    EXPECT_EQ(monitor_label("HDMI-A-1", 0), "HDMI-A-1");
    EXPECT_EQ(monitor_label("", 0), "#1");
    EXPECT_EQ(monitor_label("", 2), "#3");
}

struct extent_case {
    const char *what;
    display_monitor shown;
    bool logical;
    const char *text;
};

// A case by its name in gtest's lines, not its bytes.
void PrintTo(const extent_case &row, std::ostream *out)
{
    *out << row.what;
}

class MonitorExtent : public testing::TestWithParam<extent_case> {};

TEST_P(MonitorExtent, SaysItsUnit)
{
    EXPECT_EQ(monitor_extent(GetParam().shown, GetParam().logical), GetParam().text);
}

// The scale as the mode over the logical size, two decimals at most, with
// a point, rounded to the nearest: 2560 / 1920 is 1.3333, 3840 / 2194 is
// 1.7502, 3200 / 1920 is 1.6667 (up to 1.67, where cutting gives 1.66).
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorExtent,
    testing::Values(
        extent_case{"device", monitor("DP-1", 1920, 0, 2560, 1600, 2, 2560, 1600), false,
                    "2560x1600 at 1920,0 in device pixels, scale 2"},
        extent_case{"logical", monitor("DP-1", 1280, 0, 2560, 1600, 2, 1280, 800), true,
                    "1280x800 at 1280,0 in logical pixels, scale 2, 2560x1600 device pixels"},
        extent_case{"thirds", monitor("DP-1", 0, -1080, 2560, 1440, 2560.0 / 1920, 1920, 1080), true,
                    "1920x1080 at 0,-1080 in logical pixels, scale 1.33, 2560x1440 device pixels"},
        extent_case{"seven_quarters", monitor("DP-1", 0, 0, 3840, 2160, 3840.0 / 2194, 2194, 1234), true,
                    "2194x1234 at 0,0 in logical pixels, scale 1.75, 3840x2160 device pixels"},
        extent_case{"two_thirds_up", monitor("DP-2", 1920, 0, 3200, 1800, 3200.0 / 1920, 1920, 1080), true,
                    "1920x1080 at 1920,0 in logical pixels, scale 1.67, 3200x1800 device pixels"}),
    [](const testing::TestParamInfo<extent_case> &row) { return std::string(row.param.what); });

TEST(MonitorLayout, LogicalWhereSomeMonitorIsNotItsDeviceSize)
{
    display_monitor at_one = monitor("A", 0, 0, 1280, 1024, 1, 1280, 1024);
    display_monitor at_two = monitor("B", 1280, 0, 2560, 1600, 2, 1280, 800);
    display_monitor physical = monitor("C", 1280, 0, 2560, 1600, 2, 2560, 1600);
    EXPECT_FALSE(layout_in_logical_pixels({at_one}));
    EXPECT_FALSE(layout_in_logical_pixels({at_one, physical}));
    EXPECT_TRUE(layout_in_logical_pixels({at_one, at_two}));
    EXPECT_TRUE(layout_in_logical_pixels({at_two, at_one}));
}

} // namespace
