/*
 * Runs choose_monitor over a table of monitor lists and asked-for output names, checking both the
 * chosen index and the flag for a name that matched nothing.
 */
#include "ui/screen.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ChooseMonitor, NamedElsePrimaryAmongSeveral) {
    const ui::Monitor left{"DP-1", 0, 0, 1920, 1080, false};
    const ui::Monitor right{"HDMI-1", 1920, 0, 1280, 1024, true};
    const ui::Monitor other{"DP-2", 0, 1080, 1920, 1080, false};
    struct Case {
        const char* what;
        std::vector<ui::Monitor> monitors;
        std::optional<std::string> output;
        // Empty when no single monitor is picked. In the table left comes before right but is not
        // primary, so index 1 shows that the primary one wins over the first.
        std::optional<size_t> index;
        bool unknown;
    };
    const Case cases[] = {
        {"named", {left, right}, "DP-1", 0, false},
        {"the primary one", {left, right}, std::nullopt, 1, false},
        {"none primary: the first", {left, other}, std::nullopt, 0, false},
        {"unknown name: the primary one", {left, right}, "VGA-1", 1, true},
        {"names are whole and case matters", {left, right}, "dp-1", 1, true},
        {"one monitor: the whole screen", {left}, std::nullopt, std::nullopt, false},
        {"one monitor, named", {left}, "DP-1", 0, false},
        {"none", {}, "DP-1", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::MonitorChoice choice = ui::choose_monitor(c.monitors, c.output);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.unknown_output, c.unknown);
    }
}

}  // namespace
