#include "platform/x11/presentation.hpp"

#include <sys/shm.h>

#include "paint/render.hpp"

namespace platform::x11 {

Upload::Upload(GdkWindow* window, int width, int height)
    : display_(GDK_WINDOW_XDISPLAY(window)),
      window_(GDK_WINDOW_XID(window)),
      gc_(XCreateGC(display_, window_, 0, nullptr)) {
    GdkVisual* gdk_visual = gdk_window_get_visual(window);
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_visual);
    const int depth = gdk_visual_get_depth(gdk_visual);
    const auto columns = static_cast<unsigned>(width);
    const auto rows = static_cast<unsigned>(height);
    const size_t bytes = static_cast<size_t>(paint::Frame::stride(width, 1)) * rows;
    if (XShmQueryExtension(display_) && bytes > 0) {
        image_ = XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                 &shm_, columns, rows);
    }
    if (image_ && attach_shared(bytes)) {
        image_->data = shm_.shmaddr;
    } else {
        if (image_) XDestroyImage(image_);
        own_pixels_.assign(bytes, 0);
        image_ = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                              reinterpret_cast<char*>(own_pixels_.data()), columns, rows, 32,
                              paint::Frame::stride(width, 1));
    }
    // Cairo keeps pixels in this machine's byte order.
    image_->byte_order = G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
}

Upload::~Upload() {
    if (shared_) {
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        shmdt(shm_.shmaddr);
    }
    image_->data = nullptr;  // not Xlib's to free
    XDestroyImage(image_);
    XFreeGC(display_, gc_);
}

void Upload::wait_until_read() {
    if (!in_flight_) return;
    // The server reads shared pixels while it handles the put; any reply or
    // event it sent since says it has. During a pointer sweep the question
    // where the pointer is has brought one; only otherwise is it asked.
    if (XLastKnownRequestProcessed(display_) < last_put_) XSync(display_, False);
    in_flight_ = false;
}

void Upload::put(const cairo_region_t* area) {
    // An area asked for before the window took a new size may reach
    // beyond the picture.
    const cairo_rectangle_int_t picture{0, 0, image_->width, image_->height};
    const paint::RegionPtr inside(cairo_region_copy(area));
    cairo_region_intersect_rectangle(inside.get(), &picture);
    const int count = cairo_region_num_rectangles(inside.get());
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(inside.get(), i, &r);
        const auto w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
        if (shared_) {
            XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h, False);
        } else {
            XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h);
        }
    }
    if (shared_ && count > 0) {
        in_flight_ = true;
        // The serial of the last put, the request just made.
        last_put_ = NextRequest(display_) - 1;
    }
    XFlush(display_);
}

bool Upload::attach_shared(size_t bytes) {
    shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return false;
    void* address = shmat(shm_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        return false;
    }
    shm_.shmaddr = static_cast<char*>(address);
    shm_.readOnly = True;
    GdkDisplay* display = gdk_x11_lookup_xdisplay(display_);
    gdk_x11_display_error_trap_push(display);
    XShmAttach(display_, &shm_);
    XSync(display_, False);
    shared_ = gdk_x11_display_error_trap_pop(display) == 0;
    shmctl(shm_.shmid, IPC_RMID, nullptr);
    if (!shared_) shmdt(address);
    return shared_;
}

}  // namespace platform::x11
