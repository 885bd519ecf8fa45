// Linked into the test programs that draw: a warning or critical logged
// through GLib (by gdk-pixbuf, its loaders or pango) ends the program, so the
// test that caused it fails instead of passing with a message on the side.
#include <glib.h>

namespace {

const bool kWarningsAreFatal = [] {
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    return true;
}();

}  // namespace
