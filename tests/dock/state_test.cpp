/*
 * Drives dock::update with pointer and button messages and checks both what it leaves in the state
 * and which launches it asks for. Small helpers wrap the ui events into dock messages, and a
 * recorder turns the returned effects into a list of item names. A press carries no position, so
 * what it launches depends on the hover set by an earlier movement; the order of the messages
 * therefore matters. Positions are counted from the resting panel's left edge, and the margin is
 * added where magnification gives the window one.
 */
#include "dock/state.hpp"

#include "dock/magnify.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dock_items.hpp"
#include "support.hpp"

namespace {

using dock::DockState;

// The coordinates are window coordinates; a test whose dock has a margin adds it before the call.
dock::DockMessage moved(float x, float y) {
    return dock::Event{ui::PointerMoved{x, y}};
}
dock::DockMessage left() {
    return dock::Event{ui::PointerLeft{}};
}
dock::DockMessage pressed(ui::Button b) {
    return dock::Event{ui::ButtonPressed{b}};
}
dock::DockMessage other() {
    return dock::Event{ui::OtherEvent{}};
}

// Records the launches update asks for.
struct Recorder {
    // Grows over all updates made through one recorder, so a test compares the whole history and
    // not only the last step.
    std::vector<std::string> launched;
    void update(DockState& s, const dock::DockMessage& message) {
        // Effects of other kinds are passed over. Names are stored instead of ids to keep the
        // expected lists readable.
        for (const dock::Effect& effect : dock::update(s, message)) {
            if (const auto* launch = std::get_if<dock::Launch>(&effect)) {
                launched.push_back(dock::find_item(s, launch->item)->name);
            }
        }
    }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(InitialState, FromStartUpValues) {
    const DockState s = dock::initial_state(test::make_items(2), 48, 1.67f, true);
    // The margin is worked out once from the start-up values; the test asks the same function
    // instead of repeating its number.
    EXPECT_EQ(s.margin, dock::magnification_margin(2, 48, 1.67f, true));
    EXPECT_GT(s.margin, 0.0f);
    EXPECT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.icon_size, 48.0f);
    EXPECT_EQ(s.max_scale, 1.67f);
    EXPECT_TRUE(s.magnification);
    EXPECT_FALSE(s.pointer_inside);
    EXPECT_FALSE(s.hovered);
    // Far left of the window, so before the first movement the pointer is near no icon.
    EXPECT_EQ(s.pointer_x, -1000.0f);
    EXPECT_EQ(dock::title(s), "Quorvel");
}

// Pointer positions are given from the resting panel's left edge; the window
// leaves the margin before it.
TEST(Update, PointerMovementSetsZoneAndHover) {
    struct Case {
        const char* what;
        float max_scale;
        bool magnification;
        float x, y;
        bool inside;
        std::optional<size_t> hovered;
    };
    // The window height for icon_size 48 and max_scale 1.67 as a float.
    const float bottom = 146.16000366210938f;
    // Icons of 48 stand 6 apart after a padding of 14, so the first two centres are 14 + 24 = 38
    // and 92. Without magnification each icon reaches half of 48 + 6, that is 27, to either side
    // with the ends left out: 11 and 65 hit nothing, 12 and 64.9 hit the first. With magnification
    // the ranges overlap, and 65, equally far from both, goes to the lower index.
    const Case cases[] = {
        {"just left of the midpoint", 1.67f, false, 64.9f, 10, true, 0},
        {"exactly between the first two", 1.67f, false, 65.0f, 10, true, std::nullopt},
        {"just right of the midpoint", 1.67f, false, 65.1f, 10, true, 1},
        {"left edge, before the first range", 1.67f, false, 0.0f, 10, true, std::nullopt},
        {"last x before the first range", 1.67f, false, 11.0f, 10, true, std::nullopt},
        {"first x of the first range", 1.67f, false, 12.0f, 10, true, 0},
        {"overlapping ranges, max_scale 2", 2.0f, true, 100.0f, 10, true, 1},
        {"overlapping ranges, defaults", 1.67f, true, 65.0f, 10, true, 0},
        {"far right: no right bound, no icon", 1.67f, true, 5000.0f, 10, true, std::nullopt},
        {"bottom edge of the zone", 1.67f, true, 38.0f, bottom, true, 0},
        {"below the zone", 1.67f, true, 38.0f, std::nextafter(bottom, 1e9f), false, std::nullopt},
        {"left of the window", 1.67f, true, -1000.0f, 10, false, std::nullopt},
        {"negative y", 1.67f, true, 38.0f, -0.5f, false, std::nullopt},
        {"x NaN", 1.67f, true, kNaN, 10, false, std::nullopt},
        {"y NaN", 1.67f, true, 38.0f, kNaN, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DockState s = dock::initial_state(test::make_items(6), 48, c.max_scale, c.magnification);
        Recorder recorder;
        // With magnification off the margin is 0, so the values close to a midpoint are not
        // shifted by rounding. A NaN stays NaN through the sum.
        const float x = c.x + s.margin;
        recorder.update(s, moved(x, c.y));
        EXPECT_EQ(s.pointer_inside, c.inside);
        EXPECT_EQ(dock::hovered_index(s), c.hovered);
        EXPECT_TRUE(recorder.launched.empty());
        // NaN compares unequal to itself, so the check would fail whatever was stored. For the
        // other cases the position is kept even when it lies outside the zone.
        if (!std::isnan(x)) {
            EXPECT_EQ(s.pointer_x, x);
        }
    }
}

TEST(Update, LeavingClearsHoverAndKeepsPointerX) {
    DockState s = dock::initial_state(test::make_items(3), 48, 1.67f, true);
    dock::update(s, moved(s.margin + 92, 10));
    ASSERT_EQ(dock::hovered_index(s), 1u);
    dock::update(s, left());
    EXPECT_FALSE(s.pointer_inside);
    EXPECT_FALSE(s.hovered);
    // The last x outlives the leave; pointer_inside is what says that it no longer counts.
    EXPECT_EQ(s.pointer_x, s.margin + 92);
}

TEST(Update, PressesLaunchOnlyThePrimaryButtonOverAnIcon) {
    struct Step {
        dock::DockMessage message;
        // Every launch since the case began, not just this step's: the last case goes from one
        // "item2" to two.
        std::vector<std::string> launched_so_far;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"press before any movement", {{pressed(ui::Button::primary), {}}}},
        {"primary press over an icon",
         {{moved(92, 10), {}}, {pressed(ui::Button::primary), {"item1"}}}},
        {"other buttons and a release",
         {{moved(92, 10), {}},
          {pressed(ui::Button::secondary), {}},
          {pressed(ui::Button::middle), {}},
          {pressed(ui::Button::other), {}},
          {other(), {}}}},
        {"press after leaving, then after moving back",
         {{moved(92, 10), {}},
          {left(), {}},
          {pressed(ui::Button::primary), {}},
          {moved(38, 10), {}},
          {pressed(ui::Button::primary), {"item0"}}}},
        {"press over no icon", {{moved(5000, 10), {}}, {pressed(ui::Button::primary), {}}}},
        {"press after moving outside", {{moved(92, -3), {}}, {pressed(ui::Button::primary), {}}}},
        {"every press launches again",
         {{moved(146, 10), {}},
          {pressed(ui::Button::primary), {"item2"}},
          {pressed(ui::Button::primary), {"item2", "item2"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Magnification is off and the margin therefore 0, so the steps can use the resting
        // centres 38, 92 and 146 as window coordinates.
        DockState s = dock::initial_state(test::make_items(3), 48, 1.67f, false);
        Recorder recorder;
        for (const Step& step : c.steps) {
            // Taken before the update, to be compared with the state after a message that is not a
            // movement.
            const auto hovered = dock::hovered_index(s);
            const bool inside = s.pointer_inside;
            recorder.update(s, step.message);
            EXPECT_EQ(recorder.launched, step.launched_so_far);
            // The std::get calls need every step to hold a dock::Event and throw otherwise; a step
            // with another kind of message would need its own branch.
            if (!std::holds_alternative<ui::PointerMoved>(
                    std::get<dock::Event>(step.message).event) &&
                !std::holds_alternative<ui::PointerLeft>(
                    std::get<dock::Event>(step.message).event)) {
                // Presses and other events never change the state.
                EXPECT_EQ(dock::hovered_index(s), hovered);
                EXPECT_EQ(s.pointer_inside, inside);
            }
        }
    }
}

}  // namespace
