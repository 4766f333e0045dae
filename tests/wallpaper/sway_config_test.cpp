// SPDX-License-Identifier: GPL-3.0-or-later
// sway's config read for each output's background, a table of configs each
// with what swaybg shows under sway 1.7 and under sway 1.10, which store
// output lines each its own way: the cases real sway cannot show here (an
// identifier, which headless outputs have none of for swaybg, and the
// other release's reading) and the corners of its reader;
// tests/wallpaper/sway.sh compares the rest with real sway's own reading.
#include "wallpaper/sway_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct config_case {
    const char *name;
    std::string text;                                          // the config as GET_CONFIG gives it
    std::vector<std::pair<std::string, std::string>> files;    // other files in its folder, and their text
    std::vector<std::string> expected;                         // for HDMI-A-1 and DP-2, as shown below
    std::vector<std::string> expected_from_1_10 = {};          // sway 1.10's, where not the same
};

// The case by its name, in gtest's lines.
void PrintTo(const config_case &c, std::ostream *out) { *out << c.name; }

// A background as one line: "none", a colour, or the path (relative to
// the case's folder where it is under it), its mode and its fallback.
std::string shown(const sway_background &background, const std::string &folder)
{
    switch (background.kind) {
    case sway_background::no_background:
        return "none";
    case sway_background::solid_colour:
        return background.colour;
    case sway_background::picture_file:
        break;
    }
    std::string path = background.path;
    if (path.rfind(folder + "/", 0) == 0)
        path = path.substr(folder.size() + 1);
    return path + " " + background.mode + (background.fallback.empty() ? "" : " " + background.fallback);
}

class SwayConfig : public testing::TestWithParam<config_case> {};

TEST_P(SwayConfig, GivesEachOutputWhatSwaybgShows)
{
    const config_case &c = GetParam();
    setenv("STILLFRAME_WORD", "a", 1);
    char pattern[] = "/tmp/stillframe-sway-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    for (const char *picture : {"a.png", "b.png"})
        std::ofstream(folder + "/" + picture) << "";
    for (const auto &[name, text] : c.files)
        std::ofstream(folder + "/" + name) << text;
    std::vector<sway_output_names> outputs = {{"HDMI-A-1", "Maker Screen 1234"}, {"DP-2", "Maker Screen 5678"}};
    for (sway_reading reading : {sway_reading::before_1_10, sway_reading::from_1_10}) {
        bool later = reading == sway_reading::from_1_10;
        SCOPED_TRACE(later ? "as sway 1.10 reads it" : "as sway 1.7 reads it");
        std::vector<sway_background> backgrounds;
        std::string error;
        ASSERT_TRUE(sway_config_backgrounds(c.text, folder + "/config", outputs, reading, backgrounds, error))
            << error;
        std::vector<std::string> got;
        for (const sway_background &background : backgrounds)
            got.push_back(shown(background, folder));
        EXPECT_EQ(got, later && !c.expected_from_1_10.empty() ? c.expected_from_1_10 : c.expected);
    }
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwayConfig,
    testing::Values(
        config_case{"nothing", "output * mode 1920x1080\n", {}, {"none", "none"}},
        // swaybg takes an output's identifier's settings before its
        // name's, and either before *'s, whatever their order.
        config_case{"star_last_goes_onto_all",
                    "output \"Maker Screen 1234\" bg #000001 solid_color\noutput HDMI-A-1 bg #000002 solid_color\n"
                    "output DP-2 bg #000003 solid_color\noutput * bg #000004 solid_color\n",
                    {}, {"#000004", "#000004"}},
        config_case{"identifier_then_name_after_star",
                    "output * bg #000004 solid_color\noutput HDMI-A-1 bg #000002 solid_color\n"
                    "output \"Maker Screen 1234\" bg #000001 solid_color\n",
                    {}, {"#000001", "#000004"}},
        // Settings made without a background, then an `output *` one:
        // under 1.7 the identifier's settings hold it too, and come first;
        // under 1.10 they still hold none, and the name's own is shown.
        config_case{"identifier_settings_take_star",
                    "output \"Maker Screen 5678\" mode 1920x1080\noutput * bg a.png fill\n"
                    "output DP-2 bg b.png fit\n",
                    {}, {"a.png fill", "a.png fill"}, {"a.png fill", "b.png fit"}},
        // An `output *` line after an output's own: under 1.7 it goes onto
        // them, which keep their fallback colour; under 1.10 it takes the
        // picture and mode away from them, and theirs is *'s.
        config_case{"star_after_own_settings",
                    "output HDMI-A-1 bg a.png fill #202020\noutput * bg b.png fit\n",
                    {}, {"b.png fit #202020", "b.png fit"}, {"b.png fit", "b.png fit"}},
        // A file that is not there: under 1.7 the line's fallback colour
        // is shown, and an output's own settings start from *'s, fallback
        // and all; under 1.10 the whole line fails, and an output's own
        // settings start empty.
        config_case{"missing_file_and_star_fallback",
                    "output * bg a.png fill #101010\noutput HDMI-A-1 mode 800x600 bg missing.png fill #00ff00\n"
                    "output DP-2 bg b.png center\n",
                    {}, {"#00ff00", "b.png center #101010"}, {"a.png fill #101010", "b.png center"}},
        // A line that ends a block is not run; a colour sway refuses drops
        // its whole line.
        config_case{"block_end_and_refused_line",
                    "output HDMI-A-1 {\n  bg #000001 solid_color }\noutput DP-2 bg #000002 solid_color\n"
                    "output DP-2 mode 800x600 bg #12 solid_color\n",
                    {}, {"none", "#000002"}},
        // The longest variable first; $$ for a $, which the shell word
        // then takes (STILLFRAME_WORD is "a"); a $ after a backslash kept
        // from sway, and standing for itself in the shell word.
        config_case{"variables",
                    "set $a x\nset $ab b\noutput HDMI-A-1 bg $${STILLFRAME_WORD}$ab.png fill\n"
                    "output DP-2 bg \\$a.png tile\n",
                    {{"ab.png", ""}, {"$a.png", ""}}, {"ab.png fill", "$a.png tile"}},
        // Single quotes are sway's, taken away before the path is read as
        // shell words: what they hold is still expanded there.
        config_case{"single_quotes_then_shell_words",
                    "output HDMI-A-1 bg '$STILLFRAME_WORD.png' fill\n", {}, {"a.png fill", "none"}},
        // Quotes of either kind, a C escape, runs of spaces, a word that
        // is the subcommand's in capitals.
        config_case{"quotes_and_escapes",
                    "output HDMI-A-1 BACKGROUND '\\x41 b.png' Stretch #abcdef\n"
                    "output DP-2 bg \"c  d.png\" center\n",
                    {{"A b.png", ""}, {"c  d.png", ""}}, {"A b.png Stretch #abcdef", "c  d.png center"}},
        // An include read once, relative to the config, its variables
        // then the config's; one that is not there.
        config_case{"includes",
                    "include vars.conf\ninclude ./vars.conf\ninclude missing/*\noutput HDMI-A-1 bg $pic fill\n",
                    {{"vars.conf", "set $pic a.png\noutput DP-2 bg #000005 solid_color\n"}},
                    {"a.png fill", "#000005"}},
        // A file included again is not read again, so the line between
        // stands; nor is a file including itself. A glob is matched in the
        // config's folder.
        config_case{"included_again_glob_and_itself",
                    "include pic.conf\nset $pic b.png\ninclude pic.conf\ninclude *.inc\n"
                    "output HDMI-A-1 bg $pic fill\n",
                    {{"pic.conf", "set $pic a.png\n"},
                     {"dp.inc", "include dp.inc\noutput DP-2 bg #000006 solid_color\n"}},
                    {"b.png fill", "#000006"}},
        // sway keeps its config without the brace it took with a block's
        // first line: the file, still as it read it, is read instead.
        config_case{"brace_on_its_own_line",
                    "output DP-2\n    bg a.png fill\n}\n",
                    {{"config", "output DP-2\n\n{\n    bg a.png fill\n}\n"}},
                    {"none", "a.png fill"}},
        // A file changed since: the text sway kept is all there is.
        config_case{"file_changed_since",
                    "output DP-2 bg b.png fill\n",
                    {{"config", "output DP-2 bg a.png fill\n"}},
                    {"none", "b.png fill"}}),
    [](const testing::TestParamInfo<config_case> &row) { return std::string(row.param.name); });

TEST(SwayConfigFailure, ACommandSubstitutionIsNotRun)
{
    std::vector<sway_background> backgrounds;
    std::string error;
    for (const std::string &text : {std::string("output * bg $(touch /tmp/stillframe-ran) fill\n"),
                                    std::string("include \"`touch /tmp/stillframe-ran`\"\n")}) {
        EXPECT_FALSE(sway_config_backgrounds(text, "/nonexistent/config", {{"DP-2", "x y z"}},
                                             sway_reading::from_1_10, backgrounds, error));
        EXPECT_EQ(access("/tmp/stillframe-ran", F_OK), -1);
    }
    EXPECT_EQ(error, "sway's config includes files by a command substitution (`touch /tmp/stillframe-ran`), "
                     "which is not run here");
}

} // namespace
