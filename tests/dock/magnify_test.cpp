/*
 * Checks where the icons of a resting row have their centres and how much each one grows for a
 * given pointer position. The scale follows a cosine of the distance between the pointer and the
 * resting centre, from max_scale at 0 down to 1 at 150 and beyond. Tests build a DockState field
 * by field and pass it to item_centers or item_scales, with no events or earlier frames involved.
 */
#include "dock/magnify.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "dock_items.hpp"
#include "support.hpp"

namespace {

// The defaults describe an active dock, so a test names the last two arguments only to switch
// magnification off.
dock::DockState state(size_t n, float icon_size, float max_scale, float pointer_x,
                      bool inside = true, bool magnification = true) {
    dock::DockState s;
    s.items = test::make_items(n);
    s.icon_size = icon_size;
    s.max_scale = max_scale;
    s.pointer_x = pointer_x;
    s.pointer_inside = inside;
    s.magnification = magnification;
    return s;
}

void expect_near_all(const std::vector<float>& actual, const std::vector<float>& expected) {
    // Fatal, so that a result of the wrong length ends the helper before the loop reads past the
    // shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        // Half a unit of the fourth decimal, the precision to which the tables are written.
        EXPECT_NEAR(actual[i], expected[i], 0.00005) << "item " << i;
    }
}

TEST(ItemCenters, RestingRowFromLeadingGapSpacingAndIconSize) {
    // The first centre is 14 + 48 / 2 = 38, and each next one is 48 + 6 = 54 further.
    expect_near_all(dock::item_centers(state(6, 48, 2, 0)), {38, 92, 146, 200, 254, 308});
    expect_near_all(dock::item_centers(state(6, 64, 2, 0)), {46, 116, 186, 256, 326, 396});
    EXPECT_TRUE(dock::item_centers(state(0, 48, 2, 0)).empty());
}

TEST(ItemScales, WorkedTables) {
    struct Case {
        float max_scale;
        float pointer_x;
        std::vector<float> scales;
    };
    // With the pointer at 92, the first icon is 54 away: cos(54 / 150 x pi / 2) = 0.8443, which
    // gives 1.8443 for max_scale 2 and 1 + 0.67 x 0.8443 = 1.5657 for 1.67. The fifth is 162 away
    // and rests.
    const Case cases[] = {
        {2.0f, 92.0f, {1.8443f, 2.0f, 1.8443f, 1.4258f, 1.0f, 1.0f}},
        {2.0f, 100.0f, {1.7965f, 1.9965f, 1.8862f, 1.5f, 1.0f, 1.0f}},
        {1.67f, 92.0f, {1.5657f, 1.67f, 1.5657f, 1.2853f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "max_scale " << c.max_scale << " pointer " << c.pointer_x);
        expect_near_all(dock::item_scales(state(6, 48, c.max_scale, c.pointer_x)), c.scales);
    }
}

TEST(ItemScales, ExactValuesAtCentreAndRim) {
    // Directly under the pointer: exactly max_scale.
    EXPECT_EQ(dock::item_scales(state(6, 48, 1.67f, 92.0f))[1], 1.67f);
    // 150 from a centre is outside the radius (strictly less than): 1.0.
    EXPECT_EQ(dock::item_scales(state(1, 48, 2.0f, 38.0f + 150.0f))[0], 1.0f);
    // Equality matters: the single-precision half pi is slightly too large, so the cosine at the
    // rim would be just below 0 and the scale just below 1.
    EXPECT_EQ(dock::item_scales(state(1, 48, 2.0f, 38.0f - 150.0f))[0], 1.0f);
    // Just inside the radius it is still above 1.0.
    EXPECT_GT(dock::item_scales(state(1, 48, 2.0f, 38.0f + 149.9f))[0], 1.0f);
}

TEST(ItemScales, SingleStepsOfSinglePrecision) {
    // Recompute one scale by the formula's own single-precision steps and
    // demand bit equality, so no step is done in double or fused.
    const float d = std::fabs(100.0f - 146.0f);
    // The float arguments select the float overloads; one double literal would widen the rest of
    // the sum.
    const float expected = std::cos(d / 150.0f * 1.5707964f) * (2.0f - 1.0f) + 1.0f;
    EXPECT_EQ(dock::item_scales(state(6, 48, 2.0f, 100.0f))[2], expected);
}

TEST(ItemScales, RestingWhenInactive) {
    struct Case {
        const char* what;
        dock::DockState s;
    };
    // A NaN pointer gives NaN distances, which are never less than the radius.
    const Case cases[] = {
        {"magnification off", state(6, 48, 2, 92, true, false)},
        {"pointer outside", state(6, 48, 2, 92, false, true)},
        {"initial pointer outside", state(6, 48, 2, -1000, false, true)},
        {"max_scale 1", state(6, 48, 1, 92)},
        {"pointer far away", state(6, 48, 2, 5000)},
        {"pointer NaN", state(6, 48, 2, std::nanf(""))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dock::item_scales(c.s), std::vector<float>(6, 1.0f));
    }
}

TEST(ItemScales, BeyondTheRowStillMagnifiesNearbyIcons) {
    // Left of the first centre and right of the last one.
    EXPECT_GT(dock::item_scales(state(3, 48, 2, 0))[0], 1.5f);
    // 246 is 100 from the last centre, 146, so that icon still gets half the growth.
    EXPECT_GT(dock::item_scales(state(3, 48, 2, 146 + 100))[2], 1.0f);
}

TEST(ItemScales, ShrinksBelowOne) {
    // The growth is negative here: the neighbour, 54 away, gets 1 - 0.5 x 0.8443, about 0.578.
    const std::vector<float> scales = dock::item_scales(state(6, 48, 0.5f, 92));
    EXPECT_EQ(scales[1], 0.5f);
    EXPECT_GT(scales[0], 0.5f);
    EXPECT_LT(scales[0], 1.0f);
    EXPECT_EQ(scales[5], 1.0f);
}

TEST(ItemScales, EmptyRow) {
    // An empty row must give an empty result on both paths, magnified and at rest.
    EXPECT_TRUE(dock::item_scales(state(0, 48, 2, 92)).empty());
    EXPECT_TRUE(dock::item_scales(state(0, 48, 2, 92, false)).empty());
}

TEST(ItemScales, SymmetricAndFallingWithDistance) {
    // Pointer midway between items 1 and 2: mirror-image scales.
    const std::vector<float> s = dock::item_scales(state(4, 48, 2, 119));
    // 119 is 27 from the inner centres and 81 from the outer ones, all exact in a float, so the
    // pairs match to the bit.
    EXPECT_EQ(s[1], s[2]);
    EXPECT_EQ(s[0], s[3]);
    EXPECT_GT(s[1], s[0]);
}

}  // namespace
