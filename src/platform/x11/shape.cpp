#include "platform/x11/shape.hpp"

// After Xlib, which gdkx.h includes.
#include <X11/extensions/shape.h>

#include <vector>

namespace platform::x11 {

void set_shape(Display* display, ::Window window, int kind, const paint::PixelRegion* region) {
    if (!region) {
        XShapeCombineMask(display, window, kind, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> rects;
    rects.reserve(region->size());
    for (const ui::PixelRect& r : *region) {
        rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                         static_cast<unsigned short>(r.width),
                         static_cast<unsigned short>(r.height)});
    }
    // Rows of rectangles of one height each, top to bottom, each row left to
    // right, as regions are built.
    XShapeCombineRectangles(display, window, kind, 0, 0, rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

}  // namespace platform::x11
