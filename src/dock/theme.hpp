#pragma once

#include "dock/state.hpp"
#include "ui/style.hpp"

namespace dock {

// The dock's theme, "Quorvel": a fully transparent background, so that only
// the panel and the label show on the desktop. The state is not read.
ui::Theme theme(const DockState& state);

// The rounded, translucent panel behind the icons.
ui::ContainerStyle panel_style(const ui::Theme& theme);

// The hover label: darker and more opaque than the panel, without outline.
ui::ContainerStyle label_style(const ui::Theme& theme);

// A mark under a running app's icon: a light dash, amber while a window of
// the app demands attention, in a dark outline; a minimised window's is
// dimmed.
ui::ContainerStyle mark_style(const ui::Theme& theme, bool attention, bool dimmed);

// The line before the running apps that have no item of their own.
ui::ContainerStyle separator_style(const ui::Theme& theme);

// A row of the line along the edge that is all a hidden dock shows:
// square, dark or light.
ui::ContainerStyle edge_style(const ui::Theme& theme, bool dark);

// The colour of the hover label's text, set on the text itself.
inline constexpr ui::Color label_text_color{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace dock
