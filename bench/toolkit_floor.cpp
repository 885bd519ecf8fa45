// The toolkit's own start-up, the floor under the dock's: a bare GTK window
// of the dock's kind (transparent, undecorated, titled "Quorvel"), started
// the way the dock starts the toolkit, that paints one colour and waits.

#include <gtk/gtk.h>

namespace {

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0.15, 0.15, 0.18, 0.8);
    cairo_paint(cr);
    return TRUE;
}

}  // namespace

int main() {
    g_setenv("GDK_GL", "disable", TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    g_setenv("GIO_USE_VFS", "local", TRUE);
    if (!gtk_init_check(nullptr, nullptr)) return 0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Quorvel");
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
        gtk_widget_set_visual(window, rgba);
    }
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_widget_set_size_request(window, 462, 150);
    gtk_window_move(GTK_WINDOW(window), 729, 930);
    g_signal_connect(window, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
