#pragma once

#include <gdk/gdkx.h>
// After Xlib, which gdkx.h includes.
#include <X11/extensions/XShm.h>

#include <cairo.h>

#include <vector>

namespace platform::x11 {

// Puts pixels of the window's picture into an X11 window, rectangle by
// rectangle, so the X server only copies pixels and rasterises nothing.
// The picture lives in memory shared with the X server where it offers
// that (a local server does), so the pixels do not travel through the
// connection either.
class Upload {
  public:
    Upload(GdkWindow* window, int width, int height);
    ~Upload();
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    // Where the picture is to be painted.
    unsigned char* pixels() const { return reinterpret_cast<unsigned char*>(image_->data); }

    // The X server reads shared pixels some time after it was asked to;
    // the picture must not change before it has.
    void wait_until_read();

    // Has the X server copy the area of the picture into the window.
    void put(const cairo_region_t* area);

  private:
    // A segment of zeroed memory attached by both sides, removed by the
    // system once both have detached; false when the server cannot attach.
    bool attach_shared(size_t bytes);

    Display* display_;
    ::Window window_;
    GC gc_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shared_ = false;
    // A put of shared pixels that the server may not have read yet, and the
    // request number of the last put.
    bool in_flight_ = false;
    unsigned long last_put_ = 0;
    std::vector<unsigned char> own_pixels_;
};

}  // namespace platform::x11
