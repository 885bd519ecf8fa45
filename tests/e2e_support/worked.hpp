#pragma once

// The dock's measures as the end-to-end tests expect them, worked out by
// hand for icons of 48 at the default max_scale 1.67, never computed by the
// code under test. In whole screen pixels.

#include <initializer_list>

namespace e2e::worked {

inline constexpr int kIcon = 48;
// Panel padding beside the row of icons, and above and below it.
inline constexpr int kPadX = 14;
inline constexpr int kPadY = 8;
// From one icon's resting centre to the next: an icon and a gap of 6.
inline constexpr int kStep = 54;
// An icon's resting centre from the panel's left edge: 14 + 24.
inline constexpr int kFirstCentreInPanel = kPadX + kIcon / 2;
// The panel: 48 × 1.67 = 80.16 for a fully magnified icon, 8 above and
// below: 96.16, drawn 97 high.
inline constexpr int kPanelHeight = 97;
// The window: the panel with the label band of 50 above it, 146.16
// rounded up.
inline constexpr int kWindowHeight = 147;

// The resting panel of n icons: n icons, n - 1 gaps of 6 and the padding.
constexpr int panel_width(int n) {
    return n * kIcon + (n - 1) * 6 + 2 * kPadX;
}

// Two items: the panel is 130 wide and the window leaves 31 on each side
// for magnified icons, so it is 192 × 147 and the resting centres are at 69
// and 123.
inline constexpr int kTwoItemsMargin = 31;
inline constexpr int kTwoItemsWidth = panel_width(2) + 2 * kTwoItemsMargin;
inline constexpr int kTwoItemsFirst = kTwoItemsMargin + kFirstCentreInPanel;
inline constexpr int kTwoItemsSecond = kTwoItemsFirst + kStep;
// One item alone: 76 wide and 17 on each side for its magnification.
inline constexpr int kOneItemWidth = panel_width(1) + 2 * 17;
// Six items: the panel is 346 long and the window leaves 58 on each side.
inline constexpr int kSixItemsMargin = 58;
inline constexpr int kSixItemsLength = panel_width(6) + 2 * kSixItemsMargin;

// On the left and right edges the window is as deep as the panel, the gap
// of 4 and the label's room beside them: 320, or a third of the monitor's
// width where that is less. Beside a monitor 960 or more wide: 96.16 + 4 +
// 320 = 420.16, rounded up.
inline constexpr int kSideWindowDepth = 421;
// Beside one 640 wide: 96.16 + 4 + 213.33 = 313.49, rounded up.
inline constexpr int kSideWindowDepthBeside640 = 314;

// An item's menu: 4 of padding round its entries, a line of 26 per entry
// and a band of 9 for the line between groups of entries; 6 between it and
// the panel. A label wider than 320 is cut to it: the menu is then 4 + 10 of
// padding on each side, 16 for a tick and 320 wide.
inline constexpr int kMenuPadding = 4;
inline constexpr int kMenuLine = 26;
inline constexpr int kMenuSeparator = 9;
inline constexpr int kMenuGap = 6;
inline constexpr int kWidestMenu = 2 * (4 + 10) + 16 + 320;

// The menu's height for groups of these many entries.
constexpr int menu_height(std::initializer_list<int> groups) {
    int height = 2 * kMenuPadding - kMenuSeparator;
    for (const int entries : groups) height += kMenuSeparator + entries * kMenuLine;
    return height;
}

// Where entry index (counted from 0 through every group) is, down from the
// menu's top: the middle of its line.
constexpr int menu_entry_y(std::initializer_list<int> groups, int index) {
    int y = kMenuPadding - kMenuSeparator;
    for (const int entries : groups) {
        y += kMenuSeparator;
        if (index < entries) return y + index * kMenuLine + kMenuLine / 2;
        index -= entries;
        y += entries * kMenuLine;
    }
    return -1;
}

}  // namespace e2e::worked
