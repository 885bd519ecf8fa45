// Paints views into cairo image surfaces and checks what a user would see.
#include "paint/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "catalogue/icons.hpp"
#include "dock/hide.hpp"
#include "dock/magnify.hpp"
#include "dock/theme.hpp"
#include "dock/view.hpp"
#include "paint/image_decode.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using ui::Color;
using ui::Rect;

const fs::path kIcons = fs::path(FIXTURES_DIR) / "icons";

// Premultiplied 8-bit channels, as cairo stores them.
struct Pixel {
    int a = 0;
    int r = 0;
    int g = 0;
    int b = 0;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "argb(" << p.a << ", " << p.r << ", " << p.g << ", " << p.b << ")";
}

bool near(const Pixel& p, const Pixel& q, int tolerance = 1) {
    return std::abs(p.a - q.a) <= tolerance && std::abs(p.r - q.r) <= tolerance &&
           std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

bool transparent(const Pixel& p) {
    return p.a == 0 && p.r == 0 && p.g == 0 && p.b == 0;
}

// Largely covered by white glyph ink on the dark label: light, neutral grey
// or white. Thin antialiased stems seldom cover a whole pixel at 13 px.
bool glyph_ink(const Pixel& p) {
    return p.a >= 230 && std::min({p.r, p.g, p.b}) * 255 >= 100 * p.a && std::abs(p.r - p.b) <= 10;
}

// A colour as it lands on a cleared surface...
Pixel over_nothing(Color c) {
    auto channel = [&](float v) { return static_cast<int>(std::lround(v * c.a * 255.0f)); };
    return {static_cast<int>(std::lround(c.a * 255.0f)), channel(c.r), channel(c.g), channel(c.b)};
}

// ...and a colour drawn over what is already there.
Pixel over(Color top, Pixel below) {
    auto channel = [&](float v, int under) {
        return static_cast<int>(std::lround(v * top.a * 255.0f + under * (1.0f - top.a)));
    };
    return {channel(1.0f, below.a), channel(top.r, below.r), channel(top.g, below.g),
            channel(top.b, below.b)};
}

const ui::ContainerStyle kPanel = dock::panel_style(dock::theme({}));
const ui::ContainerStyle kLabel = dock::label_style(dock::theme({}));
const Pixel kPanelFill = over_nothing(*kPanel.background);
const Pixel kPanelEdge = over(kPanel.border.color, kPanelFill);
const Pixel kLabelFill = over_nothing(*kLabel.background);

class Canvas {
  public:
    Canvas(int width, int height, double scale = 1.0)
        : width_(width),
          height_(height),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                              static_cast<int>(std::lround(width * scale)),
                                              static_cast<int>(std::lround(height * scale)))),
          cr_(cairo_create(surface_.get())) {
        cairo_surface_set_device_scale(surface_.get(), scale, scale);
    }
    ~Canvas() { cairo_destroy(cr_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void render(const ui::Element& root, Color background = {0, 0, 0, 0}) {
        paint::render(cr_, root, static_cast<float>(width_), static_cast<float>(height_),
                      background);
        cairo_surface_flush(surface_.get());
    }

    std::vector<ui::Placed> layout(const ui::Element& root) {
        return paint::layout_on(cr_, root, static_cast<float>(width_), static_cast<float>(height_));
    }

    std::string shown(const ui::Text& text, float width) {
        return paint::shown_text(cr_, text, width);
    }

    // Fills the surface with opaque red, which a frame must replace.
    void smear() {
        cairo_set_source_rgba(cr_, 1, 0, 0, 1);
        cairo_paint(cr_);
    }

    Pixel at(int x, int y) const {
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
        return {static_cast<int>(v >> 24), static_cast<int>(v >> 16 & 0xff),
                static_cast<int>(v >> 8 & 0xff), static_cast<int>(v & 0xff)};
    }

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_surface_t* surface() const { return surface_.get(); }

  private:
    int width_;
    int height_;
    paint::SurfacePtr surface_;
    cairo_t* cr_;
};

ui::IconImage solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, uint32_t side = 2) {
    ui::Pixels pixels{side, side, {}};
    for (uint32_t i = 0; i < side * side; ++i) pixels.rgba.insert(pixels.rgba.end(), {r, g, b, a});
    return ui::IconImage::from_pixels(std::move(pixels));
}

dock::DockState dock_state(std::vector<ui::IconImage> icons, float icon_size, float max_scale) {
    dock::DockState s;
    for (size_t i = 0; i < icons.size(); ++i) {
        s.items.push_back({"item" + std::to_string(i), "cmd", std::move(icons[i])});
        s.items.back().id = {"cmd", static_cast<uint32_t>(i)};
    }
    s.icon_size = icon_size;
    s.max_scale = max_scale;
    return s;
}

// The dock's window for its items.
int window_width(const dock::DockState& s) {
    return static_cast<int>(s.items.size()) * static_cast<int>(s.icon_size) +
           6 * (static_cast<int>(s.items.size()) - 1) + 28;
}
int window_height(const dock::DockState& s) {
    return static_cast<int>(s.icon_size * s.max_scale + 16 + 50);
}

// Boxes of one kind in tree order.
template <class Kind>
std::vector<Rect> boxes_of(const std::vector<ui::Placed>& placed) {
    std::vector<Rect> out;
    for (const ui::Placed& p : placed) {
        if (std::holds_alternative<Kind>(p.element->kind)) out.push_back(p.bounds);
    }
    return out;
}

std::optional<Rect> styled_box(const std::vector<ui::Placed>& placed,
                               const ui::ContainerStyle& style) {
    for (const ui::Placed& p : placed) {
        const auto* c = std::get_if<ui::Container>(&p.element->kind);
        if (c && c->style == style) return p.bounds;
    }
    return std::nullopt;
}

// Whether pixel (x, y) overlaps the rectangle at all.
bool touches(const Rect& r, int x, int y) {
    return x + 1 > r.x && x < r.x + r.width && y + 1 > r.y && y < r.y + r.height;
}

bool covers(const Rect& r, int x, int y) {
    return x >= r.x && x + 1 <= r.x + r.width && y >= r.y && y + 1 <= r.y + r.height;
}

TEST(RenderDock, EveryPixelOutsidePanelAndLabelIsCleared) {
    dock::DockState s =
        dock_state({solid(255, 0, 255), solid(0, 255, 255), solid(255, 255, 0)}, 48, 2);
    s.items[1].name = "Files";
    s.pointer_inside = true;
    s.pointer_x = 92;
    s.hovered = s.items[1].id;
    Canvas canvas(window_width(s), window_height(s));
    canvas.smear();
    const ui::Element root = dock::view(s);
    canvas.render(root, dock::theme(s).palette.background);

    const auto placed = canvas.layout(root);
    const Rect panel = *styled_box(placed, kPanel);
    const Rect label = *styled_box(placed, kLabel);
    int outside = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (touches(panel, x, y) || touches(label, x, y)) continue;
            ++outside;
            ASSERT_TRUE(transparent(canvas.at(x, y))) << x << ", " << y << ": " << canvas.at(x, y);
        }
    }
    // The label sits in a band of transparent window above the panel.
    EXPECT_GT(outside, 2000);
}

TEST(RenderDock, ClearsToTheGivenBackgroundReplacingWhatWasThere) {
    Canvas canvas(20, 10);
    canvas.smear();
    canvas.render({ui::Space{}}, {0.2f, 0.4f, 0.6f, 0.5f});
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) EXPECT_TRUE(near(canvas.at(x, y), {128, 26, 51, 77}));
    }
}

TEST(RenderDock, PanelIsFilledAndOutlinedOnePixelWide) {
    const dock::DockState s = dock_state({solid(255, 0, 255), solid(255, 0, 255)}, 48, 2);
    Canvas canvas(window_width(s), window_height(s));  // 130 x 162; panel (0, 50, 130, 112)
    canvas.render(dock::view(s));
    struct Probe {
        int x, y;
        Pixel expected;
    };
    const Probe probes[] = {
        {7, 100, kPanelFill},   {60, 55, kPanelFill}, {60, 157, kPanelFill}, {0, 100, kPanelEdge},
        {129, 100, kPanelEdge}, {65, 50, kPanelEdge}, {65, 161, kPanelEdge}, {1, 100, kPanelFill},
        {128, 100, kPanelFill}, {65, 51, kPanelFill}, {65, 160, kPanelFill}, {65, 49, {}},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(near(canvas.at(p.x, p.y), p.expected))
            << p.x << ", " << p.y << ": " << canvas.at(p.x, p.y) << " expected " << p.expected;
    }
    // The outline is light on the dark fill.
    EXPECT_GT(kPanelEdge.r, kPanelFill.r + 10);
}

// A run of light pixels along a row, its ends inclusive.
struct LightRun {
    int from, to;
};
// The runs of pixels clearly lighter than the panel along row y under the
// 48 px icon centred at x center: the marks there.
std::vector<LightRun> light_runs(const Canvas& canvas, int center, int y) {
    std::vector<LightRun> found;
    int from = -1;
    for (int x = center - 24; x <= center + 24; ++x) {
        const bool lit = x < center + 24 && canvas.at(x, y).r > kPanelFill.r + 60;
        if (lit && from < 0) from = x;
        if (!lit && from >= 0) {
            found.push_back({from, x - 1});
            from = -1;
        }
    }
    return found;
}

// A running app's marks lie in the panel's bottom padding under its icon:
// a dash per window up to three, amber while one demands attention. They
// move nothing: without windows the picture is the launcher's, pixel for
// pixel.
TEST(RenderDock, RunningAppsAreMarkedUnderTheirIcons) {
    auto rendered = [](const dock::DockState& s, std::vector<running::Window> windows) {
        dock::DockState state = s;
        dock::update(state, dock::WindowsChanged{std::move(windows)});
        auto canvas = std::make_unique<Canvas>(window_width(state), window_height(state));
        canvas->render(dock::view(state));
        return canvas;
    };
    auto same = [](const Canvas& a, const Canvas& b) {
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const Pixel p = a.at(x, y);
                const Pixel q = b.at(x, y);
                if (p.a != q.a || p.r != q.r || p.g != q.g || p.b != q.b) return false;
            }
        }
        return true;
    };
    dock::DockState launcher = dock_state(
        {solid(255, 0, 255), solid(0, 255, 255), solid(255, 255, 0), solid(0, 0, 255)}, 48, 2);
    for (size_t i = 0; i < launcher.items.size(); ++i) {
        launcher.items[i].program = "app" + std::to_string(i);
    }
    dock::DockState following = launcher;
    following.running_apps = true;

    const auto plain = rendered(launcher, {});
    EXPECT_TRUE(same(*plain, *rendered(following, {})));

    auto window = [](uint64_t id, std::string app_id, bool attention = false) {
        return running::Window{.id = id, .app_id = std::move(app_id), .attention = attention};
    };
    const auto marked =
        rendered(following, {window(1, "app0"), window(2, "app1"), window(3, "app1"),
                             window(4, "app1"), window(5, "app1"), window(6, "app2", true)});
    // Window 162 high: the panel from y 50 to 161; the marks from 155 to 159,
    // light from 156 to 158.
    const int mark_y = 158;
    const int panel_bottom = 161;
    // The marks along the row under an icon centred at x, each by the pixel
    // in its middle (its rounded ends are blended with the outline).
    auto dots = [&](int center) {
        std::vector<Pixel> middles;
        for (const LightRun& run : light_runs(*marked, center, mark_y)) {
            middles.push_back(marked->at((run.from + run.to) / 2, mark_y));
        }
        return middles;
    };
    const int centers[] = {14 + 24, 14 + 24 + 54, 14 + 24 + 108, 14 + 24 + 162};
    const auto one = dots(centers[0]);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GT(one[0].b, 200);  // light grey, not amber
    EXPECT_EQ(dots(centers[1]).size(), 3u);
    const auto calling = dots(centers[2]);
    ASSERT_EQ(calling.size(), 1u);
    EXPECT_GT(calling[0].r, calling[0].b + 100);
    EXPECT_TRUE(dots(centers[3]).empty());
    // Outside the band, the marks change nothing: icons, panel and outline.
    for (int y = 0; y < window_height(following); ++y) {
        if (y >= 155 && y < 160) continue;
        for (int x = 0; x < window_width(following); ++x) {
            const Pixel p = marked->at(x, y);
            const Pixel q = plain->at(x, y);
            ASSERT_TRUE(p.a == q.a && p.r == q.r && p.g == q.g && p.b == q.b) << x << ", " << y;
        }
    }
    EXPECT_TRUE(near(marked->at(centers[0], panel_bottom), kPanelEdge));
}

// What a pixel of the dock looks like on the screen over a wallpaper of one
// grey level (0 black, 255 white), and how far apart two such colours are
// by the contrast ratio of their relative luminances.
struct Seen {
    double r, g, b;
};
Seen seen_over(const Pixel& p, int wallpaper) {
    auto channel = [&](int premultiplied) {
        return (premultiplied + (255 - p.a) * wallpaper / 255.0) / 255.0;
    };
    return {channel(p.r), channel(p.g), channel(p.b)};
}
double contrast(const Seen& a, const Seen& b) {
    auto luminance = [](const Seen& c) {
        auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

// The marks read at a glance whatever is behind the translucent panel: each
// at least 6 x 3 light pixels in a dark outline, 3:1 or more against the
// panel beside it over a black and over a white wallpaper; the active app's
// first dash is more than twice as long; a minimised window's dash is dimmer
// but as readable. All of it stays in the panel's bottom padding (the test
// above: rows 155 to 159 of 162).
TEST(RenderDock, MarksStandOutOnAnyWallpaper) {
    dock::DockState s =
        dock_state({solid(255, 0, 255), solid(0, 255, 255), solid(255, 255, 0)}, 48, 2);
    s.running_apps = true;
    for (size_t i = 0; i < s.items.size(); ++i) s.items[i].program = "app" + std::to_string(i);
    dock::update(s, dock::WindowsChanged{{
                        {.id = 1, .app_id = "app0", .active = true},
                        {.id = 2, .app_id = "app1"},
                        {.id = 3, .app_id = "app1", .minimised = true},
                        {.id = 4, .app_id = "app2"},
                    }});
    Canvas canvas(window_width(s), window_height(s));
    canvas.render(dock::view(s));
    // The light rows of the marks.
    const int light_rows[] = {156, 157, 158};
    auto runs = [&](int center, int y) { return light_runs(canvas, center, y); };
    const int centers[] = {38, 92, 146};
    const auto active = runs(centers[0], 157);
    const auto two = runs(centers[1], 157);
    const auto one = runs(centers[2], 157);
    ASSERT_EQ(active.size(), 1u);
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GE(one[0].to - one[0].from + 1, 6);
    EXPECT_GT(active[0].to - active[0].from + 1, 2 * (one[0].to - one[0].from + 1));
    for (const int y : light_rows) {
        EXPECT_EQ(runs(centers[2], y).size(), 1u) << "row " << y;
    }
    for (const int wallpaper : {0, 255}) {
        SCOPED_TRACE(wallpaper ? "white wallpaper" : "black wallpaper");
        // Bare panel beside the marks, in their row.
        const Seen panel = seen_over(canvas.at(centers[2] - 20, 157), wallpaper);
        auto middle = [&](const LightRun& run) {
            return seen_over(canvas.at((run.from + run.to) / 2, 157), wallpaper);
        };
        for (const LightRun& run : {active[0], two[0], two[1], one[0]}) {
            EXPECT_GE(contrast(middle(run), panel), 3.0) << "mark at x " << run.from;
        }
        // The minimised window's dash, last, is the dimmer one.
        EXPECT_LT(contrast(middle(two[1]), panel), contrast(middle(two[0]), panel));
    }
}

// A starting app's icon hops, up to 0.4 of a resting icon, out of the row
// and back: 19 px up half way through a hop, where it was at its start.
TEST(RenderDock, AStartingAppHopsOutOfTheRow) {
    dock::DockState s = dock_state({solid(255, 0, 255), solid(0, 255, 255)}, 48, 2);
    s.running_apps = true;
    dock::update(s, dock::Launched{s.items[0].id, 42, 1000});
    auto icon_top = [&](int64_t now_ms) {
        dock::update(s, dock::Tick{now_ms});
        Canvas canvas(window_width(s), window_height(s));
        canvas.render(dock::view(s));
        for (int y = 0; y < canvas.height(); ++y) {
            const Pixel p = canvas.at(38, y);
            if (p.r == 255 && p.g == 0 && p.b == 255) return y;
        }
        return -1;
    };
    const int resting = icon_top(1000);
    ASSERT_GT(resting, 0);
    EXPECT_EQ(icon_top(1000 + dock::kBounceMs / 2), resting - 19);
    EXPECT_EQ(icon_top(1000 + dock::kBounceMs), resting);
    // Once it shows a window it rests.
    s.items[0].program = "app0";
    dock::update(s, dock::WindowsChanged{{{.id = 1, .app_id = "app0", .pid = 42}}});
    EXPECT_EQ(icon_top(1000 + 3 * dock::kBounceMs / 2), resting);
}

// A hidden dock's line along the bottom edge is two rows high under the
// resting panel, and one of them stands out on a black wallpaper and one
// on a white one.
TEST(RenderDock, TheHiddenLineShowsOnAnyWallpaper) {
    dock::DockState s = dock_state({solid(255, 0, 255), solid(0, 255, 255)}, 48, 2);
    s.visibility = dock::initial_visibility(config::Hide::automatic, 250, 500);
    ASSERT_EQ(s.visibility.position, 0.0f);
    Canvas canvas(window_width(s), window_height(s));
    canvas.render(dock::view(s));
    const int bottom = canvas.height() - 1;
    const int middle = canvas.width() / 2;
    for (int y = 0; y < bottom - 1; ++y) ASSERT_TRUE(transparent(canvas.at(middle, y))) << y;
    for (const int wallpaper : {0, 255}) {
        const Seen behind{wallpaper / 255.0, wallpaper / 255.0, wallpaper / 255.0};
        const double best =
            std::max(contrast(seen_over(canvas.at(middle, bottom - 1), wallpaper), behind),
                     contrast(seen_over(canvas.at(middle, bottom), wallpaper), behind));
        EXPECT_GE(best, 3.0) << "wallpaper " << wallpaper;
    }
}

TEST(RenderDock, PanelCornersAreRoundedWithRadius16) {
    struct Case {
        size_t items;
        std::optional<float> pointer;
    };
    const Case cases[] = {{1, {}}, {3, {}}, {3, 38.0f}, {5, 146.0f}, {8, 500.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, pointer " << c.pointer.value_or(-1));
        dock::DockState s =
            dock_state(std::vector<ui::IconImage>(c.items, solid(255, 0, 255)), 48, 2);
        s.pointer_inside = c.pointer.has_value();
        s.pointer_x = c.pointer.value_or(0.0f);
        const ui::Element root = dock::view(s);
        Canvas canvas(window_width(s), window_height(s));
        canvas.render(root);
        const auto placed = canvas.layout(root);
        const std::vector<Rect> images = boxes_of<ui::Image>(placed);
        const Rect panel = *styled_box(placed, kPanel);
        ASSERT_EQ(panel.x, 0.0f);
        ASSERT_EQ(panel.y, 50.0f);

        const int left = 0, right = canvas.width() - 1, top = 50, bottom = canvas.height() - 1;
        int outside = 0;
        for (const auto& [corner_x, corner_y, step_x, step_y] :
             {std::tuple{left, top, 1, 1}, std::tuple{right, top, -1, 1},
              std::tuple{left, bottom, 1, -1}, std::tuple{right, bottom, -1, -1}}) {
            for (int i = 0; i < 16; ++i) {
                for (int j = 0; j < 16; ++j) {
                    const int x = corner_x + step_x * i;
                    const int y = corner_y + step_y * j;
                    // Distance from the pixel's centre to the corner's circle centre.
                    const double d = std::hypot(16.0 - (i + 0.5), 16.0 - (j + 0.5));
                    const Pixel p = canvas.at(x, y);
                    if (d > 16.71) {
                        ++outside;
                        EXPECT_TRUE(transparent(p)) << x << ", " << y << ": " << p;
                    } else if (d < 14.29 &&
                               std::none_of(images.begin(), images.end(),
                                            [&](const Rect& r) { return touches(r, x, y); })) {
                        EXPECT_TRUE(near(p, kPanelFill)) << x << ", " << y << ": " << p;
                    } else if (d > 14.8 && d < 15.5) {
                        // On the outline, which follows the curve.
                        EXPECT_GT(p.r, kPanelFill.r) << x << ", " << y << ": " << p;
                    }
                }
            }
        }
        EXPECT_EQ(outside, 4 * 42);
    }
}

TEST(RenderDock, LabelIsDarkerAndMoreOpaqueWithWhiteTextAndNoOutline) {
    dock::DockState s =
        dock_state({solid(255, 0, 255), solid(255, 0, 255), solid(255, 0, 255)}, 48, 2);
    s.items[2].name = "Files";
    s.hovered = s.items[2].id;
    const ui::Element root = dock::view(s);
    Canvas canvas(window_width(s), window_height(s));
    canvas.render(root);
    const auto placed = canvas.layout(root);
    const Rect label = *styled_box(placed, kLabel);
    const Rect text = boxes_of<ui::Text>(placed).at(0);

    // Inside the padding, clear of the text and the rounded corners.
    const int mid_y = static_cast<int>(label.y + label.height / 2);
    const int x0 = static_cast<int>(std::ceil(label.x));
    const Pixel inside = canvas.at(x0 + 3, mid_y);
    EXPECT_TRUE(near(inside, kLabelFill)) << inside;
    EXPECT_GT(inside.a, kPanelFill.a);
    auto luminance = [](const Pixel& p) {
        return (0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b) / p.a;
    };
    EXPECT_LT(luminance(inside), luminance(kPanelFill));
    // No outline: the first fully covered column and row look like the inside.
    EXPECT_TRUE(near(canvas.at(x0, mid_y), kLabelFill)) << canvas.at(x0, mid_y);
    const int y0 = static_cast<int>(std::ceil(label.y));
    const int mid_x = static_cast<int>(label.x + label.width / 2);
    EXPECT_TRUE(near(canvas.at(mid_x, y0), kLabelFill)) << canvas.at(mid_x, y0);

    // White text: glyph ink inside the text's box only, at least one pixel
    // fully white, and label colour around it.
    int ink = 0;
    int brightest = 0;
    for (int y = static_cast<int>(label.y); y < label.y + label.height; ++y) {
        for (int x = static_cast<int>(label.x); x < label.x + label.width; ++x) {
            const Pixel p = canvas.at(x, y);
            if (glyph_ink(p)) {
                ++ink;
                brightest = std::max(brightest, std::min({p.r, p.g, p.b}));
                EXPECT_TRUE(touches(text, x, y)) << x << ", " << y;
            }
            if (covers(label, x, y) && !touches(text, x, y) && x > label.x + 6 &&
                x < label.x + label.width - 7) {
                EXPECT_TRUE(near(p, kLabelFill)) << x << ", " << y << ": " << p;
            }
        }
    }
    EXPECT_GT(ink, 15);
    EXPECT_GE(brightest, 253);
}

TEST(RenderDock, MagnifiedIconSquaresStandOnTheCommonBottomLine) {
    const dock::DockState s =
        dock_state({solid(255, 0, 0), solid(0, 255, 0), solid(0, 0, 255)}, 48, 2);
    const std::vector<float> scales{1.0f, 1.5f, 2.0f};
    // Wider than the panel (256), so nothing is narrowed: the panel spans
    // 72 to 328, the icons 86-134, 140-212 and 218-314, all down to 154.
    Canvas canvas(400, 162);
    canvas.render(dock::view(s, scales));
    struct Icon {
        int x;
        int side;
        Pixel colour;
    };
    const Icon icons[] = {
        {86, 48, {255, 255, 0, 0}}, {140, 72, {255, 0, 255, 0}}, {218, 96, {255, 0, 0, 255}}};
    for (const Icon& icon : icons) {
        SCOPED_TRACE(testing::Message() << "icon of side " << icon.side);
        const int top = 154 - icon.side;
        for (int y = top; y < 154; ++y) {
            for (int x = icon.x; x < icon.x + icon.side; ++x) {
                ASSERT_TRUE(near(canvas.at(x, y), icon.colour)) << x << ", " << y;
            }
        }
        const int mid_x = icon.x + icon.side / 2;
        const int mid_y = top + icon.side / 2;
        EXPECT_TRUE(near(canvas.at(icon.x - 1, mid_y), kPanelFill));
        EXPECT_TRUE(near(canvas.at(icon.x + icon.side, mid_y), kPanelFill));
        EXPECT_TRUE(near(canvas.at(mid_x, top - 1), kPanelFill));
        EXPECT_TRUE(near(canvas.at(mid_x, 154), kPanelFill));
    }
}

// Magnified icons land on whole pixels at any scale: each is a square of
// its side rounded, in its own colour to the edge with the panel around it,
// centred on its box to within half a pixel, and all stand on one row.
TEST(RenderDock, MagnifiedIconsAreDrawnOnWholePixels) {
    const Pixel red{255, 255, 0, 0}, green{255, 0, 255, 0}, blue{255, 0, 0, 255};
    const dock::DockState s = dock_state(
        {solid(255, 0, 0, 255, 7), solid(0, 255, 0, 255, 7), solid(0, 0, 255, 255, 7)}, 48, 2);
    const std::vector<float> scales{1.1313f, 1.5071f, 1.8849f};
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Canvas canvas(400, 162, scale);
        const ui::Element view = dock::view(s, scales);
        canvas.render(view);
        const std::vector<Rect> boxes = boxes_of<ui::Image>(canvas.layout(view));
        ASSERT_EQ(boxes.size(), 3u);
        std::set<int> bottoms;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Pixel colour = i == 0 ? red : i == 1 ? green : blue;
            const Rect& box = boxes[i];
            // The device pixels around the box: the icon's colour or the panel's.
            const int left = static_cast<int>(std::floor(box.x * scale)) - 2;
            const int right = static_cast<int>(std::ceil((box.x + box.width) * scale)) + 2;
            const int top = static_cast<int>(std::floor(box.y * scale)) - 2;
            const int bottom = static_cast<int>(std::ceil((box.y + box.height) * scale)) + 2;
            int first_x = right, last_x = left, first_y = bottom, last_y = top;
            for (int y = top; y < bottom; ++y) {
                for (int x = left; x < right; ++x) {
                    const Pixel p = canvas.at(x, y);
                    if (near(p, colour, 0)) {
                        first_x = std::min(first_x, x);
                        last_x = std::max(last_x, x);
                        first_y = std::min(first_y, y);
                        last_y = std::max(last_y, y);
                    } else {
                        ASSERT_TRUE(near(p, kPanelFill))
                            << "icon " << i << " blends into the panel at " << x << ", " << y
                            << ": " << p;
                    }
                }
            }
            const int side = static_cast<int>(std::lround(box.width * scale));
            EXPECT_EQ(last_x - first_x + 1, side) << "icon " << i;
            EXPECT_EQ(last_y - first_y + 1, side) << "icon " << i;
            EXPECT_LE(std::fabs((first_x + last_x + 1) / 2.0 - (box.x + box.width / 2) * scale),
                      0.5)
                << "icon " << i;
            bottoms.insert(last_y);
        }
        EXPECT_EQ(bottoms.size(), 1u) << "the icons stand on different rows";
    }
}

TEST(RenderDock, SavesAPictureOfAMagnifiedDockWithItsLabel) {
    dock::DockState s =
        dock_state({ui::IconImage::from_path(kIcons / "red.png"),
                    ui::IconImage::from_path(kIcons / "blue.svg"),
                    ui::IconImage::from_path(kIcons / "yellow.xpm"),
                    ui::IconImage::from_path(kIcons / "green.svgz"), solid(200, 120, 60, 220, 48)},
                   48, 1.67f);
    s.items[2].name = "Yellow Pixmap Viewer";
    s.pointer_inside = true;
    s.pointer_x = 146;
    s.hovered = s.items[2].id;
    // Wider than the resting window, so every magnified icon shows whole.
    Canvas canvas(window_width(s) + 120, window_height(s));
    canvas.render(dock::view(s));
    const fs::path dir = ARTIFACTS_DIR;
    fs::create_directories(dir);
    const fs::path file = dir / "magnified_dock.png";
    ASSERT_EQ(cairo_surface_write_to_png(canvas.surface(), file.c_str()), CAIRO_STATUS_SUCCESS);
    paint::SurfacePtr reread(cairo_image_surface_create_from_png(file.c_str()));
    EXPECT_EQ(cairo_image_surface_get_width(reread.get()), canvas.width());
    EXPECT_EQ(cairo_image_surface_get_height(reread.get()), canvas.height());
}

// The colour every icon file of the fixtures is filled with.
struct IconFile {
    const char* name;
    Pixel colour;
};
const IconFile kIconFiles[] = {
    {"red.png", {255, 255, 0, 0}},
    {"blue.svg", {255, 0, 0, 255}},
    {"green.svgz", {255, 0, 255, 0}},
    {"yellow.xpm", {255, 255, 255, 0}},
};

// A file that cannot be decoded, and one gone since it was found, show the
// placeholder given as their fallback, pixel for pixel as it is drawn itself.
TEST(RenderIcons, PngSvgSvgzAndXpmFilesAreDrawnAndABrokenOneShowsThePlaceholder) {
    std::vector<ui::IconImage> icons;
    for (const IconFile& file : kIconFiles)
        icons.push_back(ui::IconImage::from_path(kIcons / file.name));
    const ui::IconImage placeholders[] = {catalogue::placeholder_icon("Broken", 48),
                                          catalogue::placeholder_icon("Missing", 48)};
    icons.push_back(ui::IconImage::from_path(kIcons / "broken.png", placeholders[0]));
    icons.push_back(ui::IconImage::from_path(kIcons / "missing.png", placeholders[1]));
    const dock::DockState s = dock_state(icons, 48, 1.5f);
    const ui::Element root = dock::view(s);
    Canvas canvas(window_width(s), window_height(s));
    canvas.render(root);
    // The same dock with the placeholders themselves in the last two places.
    std::vector<ui::IconImage> drawn_instead = icons;
    drawn_instead[4] = placeholders[0];
    drawn_instead[5] = placeholders[1];
    Canvas reference(window_width(s), window_height(s));
    reference.render(dock::view(dock_state(drawn_instead, 48, 1.5f)));

    const std::vector<Rect> boxes = boxes_of<ui::Image>(canvas.layout(root));
    ASSERT_EQ(boxes.size(), 6u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].width, 48.0f);
        EXPECT_EQ(boxes[i].x, 14.0f + 54.0f * static_cast<float>(i));
        SCOPED_TRACE(i < 4 ? kIconFiles[i].name : "undecodable");
        int not_panel = 0;
        for (int y = static_cast<int>(boxes[i].y); y < boxes[i].y + boxes[i].height; ++y) {
            for (int x = static_cast<int>(boxes[i].x); x < boxes[i].x + boxes[i].width; ++x) {
                const Pixel p = canvas.at(x, y);
                not_panel += !near(p, kPanelFill, 2);
                if (i < 4) {
                    ASSERT_TRUE(near(p, kIconFiles[i].colour, 2)) << x << ", " << y << ": " << p;
                } else {
                    ASSERT_TRUE(near(p, reference.at(x, y), 0)) << x << ", " << y << ": " << p;
                }
            }
        }
        // The placeholder's square fills most of the box.
        EXPECT_GT(not_panel, 48 * 48 * 3 / 4);
    }
    EXPECT_EQ(icons[4].decoded()->surface, nullptr);
    EXPECT_EQ(icons[5].decoded()->surface, nullptr);
}

TEST(RenderIcons, PixelImagesArePremultipliedAndMalformedOnesDrawNothing) {
    ui::Pixels short_of_bytes{4, 4, std::vector<uint8_t>(4 * 4 * 4 - 1, 255)};
    const dock::DockState s =
        dock_state({solid(0, 255, 0, 128), ui::IconImage::from_pixels(std::move(short_of_bytes)),
                    ui::IconImage::from_pixels({})},
                   48, 1);
    Canvas canvas(window_width(s), window_height(s));  // panel (0, 50, 184, 64)
    canvas.render(dock::view(s));
    EXPECT_TRUE(near(canvas.at(38, 82), over({0, 1, 0, 128 / 255.0f}, kPanelFill)))
        << canvas.at(38, 82);
    EXPECT_TRUE(near(canvas.at(92, 82), kPanelFill)) << canvas.at(92, 82);
    EXPECT_TRUE(near(canvas.at(146, 82), kPanelFill)) << canvas.at(146, 82);
}

TEST(RenderIcons, EveryImageIsDecodedOnceOverManyFrames) {
    const fs::path dir = fs::temp_directory_path() / ("quorvel-render-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(kIcons / "red.png", dir / "red.png", fs::copy_options::overwrite_existing);
    fs::copy_file(kIcons / "blue.svg", dir / "blue.svg", fs::copy_options::overwrite_existing);
    fs::copy_file(kIcons / "broken.png", dir / "broken.png", fs::copy_options::overwrite_existing);

    const ui::IconImage png = ui::IconImage::from_path(dir / "red.png");
    const ui::IconImage svg = ui::IconImage::from_path(dir / "blue.svg");
    // The broken file's placeholder is decoded once too.
    const ui::IconImage placeholder = catalogue::placeholder_icon("Broken", 48);
    const ui::IconImage broken = ui::IconImage::from_path(dir / "broken.png", placeholder);
    const ui::IconImage pixels = solid(0, 255, 0);
    // The last item shares the first one's image.
    dock::DockState s = dock_state({png, svg, broken, pixels, png}, 48, 1.67f);
    const std::vector<ui::IconImage> images{png, svg, broken, pixels, placeholder};
    Canvas canvas(window_width(s), window_height(s));

    std::vector<std::set<const paint::DecodedImage*>> seen(images.size());
    for (int frame = 0; frame < 200; ++frame) {
        if (frame == 1) {
            // Nothing may be read again: the files go, and the broken one
            // turns into a good picture that must not be picked up.
            fs::remove(dir / "red.png");
            fs::remove(dir / "blue.svg");
            fs::copy_file(kIcons / "red.png", dir / "broken.png",
                          fs::copy_options::overwrite_existing);
        }
        s.pointer_inside = frame % 7 != 0;
        s.pointer_x = static_cast<float>(frame * 3 % window_width(s));
        s.hovered = frame % 3 == 0 ? std::nullopt : std::optional(s.items[frame % 5].id);
        canvas.render(dock::view(s));
        for (size_t i = 0; i < images.size(); ++i) seen[i].insert(images[i].decoded().get());
    }
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(seen[i].size(), 1u) << "image " << i;
        EXPECT_NE(*seen[i].begin(), nullptr) << "image " << i;
    }
    EXPECT_EQ(broken.decoded()->surface, nullptr);

    // The last frame, at rest, still shows both files' pictures from memory,
    // and the placeholder where the broken file is, not the picture it
    // has become.
    s.pointer_inside = false;
    s.hovered.reset();
    canvas.render(dock::view(s));
    Canvas placeholder_drawn(window_width(s), window_height(s));
    placeholder_drawn.render(
        dock::view(dock_state({png, svg, placeholder, pixels, png}, 48, 1.67f)));
    const int y = window_height(s) - 8 - 24;
    EXPECT_TRUE(near(canvas.at(38, y), {255, 255, 0, 0})) << canvas.at(38, y);
    EXPECT_TRUE(near(canvas.at(92, y), {255, 0, 0, 255})) << canvas.at(92, y);
    for (const int x : {128, 146}) {
        EXPECT_TRUE(near(canvas.at(x, y), placeholder_drawn.at(x, y), 0)) << canvas.at(x, y);
        EXPECT_FALSE(near(canvas.at(x, y), kPanelFill, 8)) << canvas.at(x, y);
    }
    EXPECT_TRUE(near(canvas.at(254, y), {255, 255, 0, 0})) << canvas.at(254, y);
    fs::remove_all(dir);
}

TEST(RenderIcons, SvgIsRasterisedAtTheLargestSizeTheDockDrawsIt) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "device scale " << scale);
        const ui::IconImage svg = ui::IconImage::from_path(kIcons / "blue.svg");
        const ui::IconImage png = ui::IconImage::from_path(kIcons / "red.png");
        dock::DockState s = dock_state({svg, png}, 48, 1.5f);
        Canvas canvas(window_width(s), window_height(s), scale);
        canvas.render(dock::view(s));  // at rest, yet ready for 72
        ASSERT_TRUE(svg.decoded() && svg.decoded()->surface);
        EXPECT_EQ(svg.decoded()->width, 72 * scale);
        EXPECT_EQ(svg.decoded()->height, 72 * scale);
        // A raster smaller than that keeps its own size.
        EXPECT_EQ(png.decoded()->width, 32);
    }
}

TEST(RenderIcons, LargeRastersAreScaledDownOnceToTheLargestDrawnSize) {
    const fs::path file =
        fs::temp_directory_path() / ("quorvel-big-" + std::to_string(getpid()) + ".png");
    paint::SurfacePtr big(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 512, 256));
    cairo_t* cr = cairo_create(big.get());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(big.get(), file.c_str()), CAIRO_STATUS_SUCCESS);
    const ui::IconImage image = ui::IconImage::from_path(file);
    const dock::DockState s = dock_state({image}, 48, 2);
    Canvas canvas(window_width(s), window_height(s));
    canvas.render(dock::view(s));
    fs::remove(file);
    ASSERT_TRUE(image.decoded() && image.decoded()->surface);
    EXPECT_EQ(image.decoded()->width, 96);
    EXPECT_EQ(image.decoded()->height, 48);
    // Drawn at rest 48 wide and, with its aspect kept, 24 high, centred.
    EXPECT_TRUE(near(canvas.at(20, 130), {255, 255, 0, 0})) << canvas.at(20, 130);
    EXPECT_TRUE(near(canvas.at(20, 114), kPanelFill)) << canvas.at(20, 114);
}

// Glyph ink in the rows of a box, counted over the columns from x0 to x1.
int ink_in(const Canvas& canvas, const Rect& box, float x0, float x1) {
    int ink = 0;
    for (int y = static_cast<int>(box.y); y < box.y + box.height; ++y) {
        for (int x = static_cast<int>(x0); x < x1; ++x) ink += glyph_ink(canvas.at(x, y));
    }
    return ink;
}

// The placed text element, of which the dock's view has one at most.
const ui::Placed* placed_text(const std::vector<ui::Placed>& placed) {
    for (const ui::Placed& p : placed) {
        if (std::holds_alternative<ui::Text>(p.element->kind)) return &p;
    }
    return nullptr;
}

// A name that fits is shown whole; one wider than the window's 60 pixels
// inside the label's padding loses its middle. Either is one line.
TEST(RenderText, LabelTextIsMeasuredWithPangoOnOneLineOf16Point9) {
    dock::DockState s = dock_state({solid(255, 0, 255)}, 48, 2);  // window 76 x 162
    struct Case {
        std::string name;
        bool whole;
    };
    for (const Case& c : {Case{"Files", true}, Case{"Web Browser", false}}) {
        SCOPED_TRACE(c.name);
        s.items[0].name = c.name;
        s.hovered = s.items[0].id;
        const ui::Element root = dock::view(s);
        Canvas canvas(window_width(s), window_height(s));
        canvas.render(root);
        const auto placed = canvas.layout(root);
        const Rect label = *styled_box(placed, kLabel);
        const ui::Placed& text = *placed_text(placed);
        EXPECT_GT(text.bounds.width, 0.0f);
        EXPECT_LE(text.bounds.width, 76.0f - 16.0f);
        EXPECT_FLOAT_EQ(label.width, text.bounds.width + 16);
        EXPECT_NEAR(text.bounds.height, 16.9f, 1e-4);
        EXPECT_NEAR(label.y + label.height, 50 - 4, 1e-3);
        EXPECT_GT(ink_in(canvas, text.bounds, text.bounds.x, text.bounds.x + text.bounds.width), 5);
        const std::string shown =
            canvas.shown(std::get<ui::Text>(text.element->kind), text.wrap_width);
        if (c.whole) {
            EXPECT_EQ(shown, c.name);
        } else {
            EXPECT_TRUE(shown.starts_with("W")) << shown;
            EXPECT_TRUE(shown.ends_with("r")) << shown;
            EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
        }
    }
}

// However long a name, the label is one line inside the window, showing the
// name's start and end around an ellipsis, and the panel and its icons are
// drawn pixel for pixel as under a short name.
TEST(RenderText, AVeryLongNameIsOneLineShortenedInTheMiddleAndMovesNothing) {
    const std::string head = "org.Head";
    const std::string tail = "Tail-end";
    struct Case {
        std::string what;
        std::string name;
    };
    const Case cases[] = {
        {"the app id of an unpinned app", head + std::string(224, 'x') + tail},
        {"a configured name of 4000 bytes", head + std::string(3984, 'w') + tail},
        {"words", head + " " +
                      [] {
                          std::string words;
                          for (int i = 0; i < 300; ++i) words += "word ";
                          return words;
                      }() +
                      tail},
        {"more than is ever shaped",
         head + std::string(3 * paint::kMaxShapedTextBytes, 'm') + tail},
    };
    dock::DockState s =
        dock_state({solid(255, 0, 255), solid(0, 255, 255), solid(255, 255, 0)}, 48, 2);
    s.hovered = s.items[1].id;
    const int width = window_width(s);  // 184 x 162: the panel is (0, 50, 184, 112)
    const int height = window_height(s);
    s.items[1].name = "Files";
    const ui::Element short_root = dock::view(s);
    Canvas short_name(width, height);
    short_name.render(short_root);
    const std::vector<Rect> short_images = boxes_of<ui::Image>(short_name.layout(short_root));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.items[1].name = c.name;
        const ui::Element root = dock::view(s);
        Canvas canvas(width, height);
        canvas.render(root);
        const auto placed = canvas.layout(root);
        const Rect label = *styled_box(placed, kLabel);
        const ui::Placed& text = *placed_text(placed);

        // One line, the label inside the window above the panel.
        EXPECT_NEAR(text.bounds.height, 16.9f, 1e-4);
        EXPECT_NEAR(label.height, 24.9f, 1e-4);
        EXPECT_NEAR(label.y + label.height, 50 - 4, 1e-3);
        EXPECT_GE(label.x, 0.0f);
        EXPECT_LE(label.x + label.width, static_cast<float>(width));
        EXPECT_GT(text.bounds.width, 150.0f);
        EXPECT_LE(text.bounds.width, width - 16.0f);

        // The start and the end of the name around an ellipsis; shaped on
        // their own, they fit the width the text is laid out in.
        const ui::Text& shaped = std::get<ui::Text>(text.element->kind);
        const std::string shown = canvas.shown(shaped, text.wrap_width);
        EXPECT_TRUE(shown.starts_with(head)) << shown;
        EXPECT_TRUE(shown.ends_with(tail)) << shown;
        EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
        EXPECT_LT(shown.size(), 100u);
        const ui::Element shown_alone{
            ui::Text{.content = shown, .size = shaped.size, .line_height = shaped.line_height}};
        const auto alone = canvas.layout(shown_alone);
        EXPECT_LE(alone[0].bounds.width, text.bounds.width);
        EXPECT_NEAR(alone[0].bounds.height, 16.9f, 1e-4);

        // Ink at both ends of the line (pango widens the ellipsis to fill
        // what the name's middle leaves), none above the label's box.
        EXPECT_GT(ink_in(canvas, text.bounds, text.bounds.x, text.bounds.x + 12), 3);
        EXPECT_GT(ink_in(canvas, text.bounds, text.bounds.x + text.bounds.width - 12,
                         text.bounds.x + text.bounds.width),
                  3);
        for (int y = 0; y < static_cast<int>(label.y); ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_TRUE(transparent(canvas.at(x, y))) << x << ", " << y;
            }
        }

        // The panel and the icons where a short name leaves them.
        EXPECT_EQ(boxes_of<ui::Image>(placed), short_images);
        for (int y = 50; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(canvas.at(x, y).a, short_name.at(x, y).a) << x << ", " << y;
                ASSERT_EQ(canvas.at(x, y).r, short_name.at(x, y).r) << x << ", " << y;
                ASSERT_EQ(canvas.at(x, y).g, short_name.at(x, y).g) << x << ", " << y;
                ASSERT_EQ(canvas.at(x, y).b, short_name.at(x, y).b) << x << ", " << y;
            }
        }
    }
}

TEST(RenderText, TextTakesItsOwnColourElseItsContainersElseWhite) {
    struct Case {
        std::optional<Color> own;
        std::optional<Color> container;
        Pixel expected;
    };
    const Case cases[] = {
        {{}, {}, {255, 255, 255, 255}},
        {{}, Color{1, 0, 0, 1}, {255, 255, 0, 0}},
        {Color{0, 0, 1, 1}, Color{1, 0, 0, 1}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const ui::Element root{ui::Container{
            .child = std::make_unique<ui::Element>(
                ui::Element{ui::Text{.content = "HHHH", .size = 30, .color = c.own}}),
            .style = {.text_color = c.container},
        }};
        Canvas canvas(120, 60);
        canvas.render(root);
        int matching = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 120; ++x) matching += near(canvas.at(x, y), c.expected, 2);
        }
        EXPECT_GT(matching, 30) << c.expected;
    }
}

}  // namespace
