// A stand-in for another application, for the tests that follow other
// programs' windows:
//
//   app_window NAME [TITLE] [--windows N]
//
// The program is called NAME, so its Wayland app id is NAME and its X11
// WM_CLASS is NAME / Name. It opens N windows (one by default), 200 by 150,
// titled TITLE (NAME by default), and runs until killed or every window is
// closed. On SIGUSR1 it retitles every window many times over, then closes
// its last window: a storm of changes no one shows, with an end others see.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRetitles = 20;

struct App {
    std::string title;
    std::vector<GtkWidget*> windows;
};

void on_destroy(GtkWidget* widget, gpointer data) {
    auto& app = *static_cast<App*>(data);
    std::erase(app.windows, widget);
    if (app.windows.empty()) gtk_main_quit();
}

gboolean storm(gpointer data) {
    auto& app = *static_cast<App*>(data);
    if (app.windows.empty()) return G_SOURCE_CONTINUE;
    for (int round = 0; round < kRetitles; ++round) {
        for (GtkWidget* window : app.windows) {
            const std::string title = app.title + " " + std::to_string(round);
            gtk_window_set_title(GTK_WINDOW(window), title.c_str());
        }
        // A round for many windows fills the socket; one more before the
        // compositor has read it would end the program (GDK exits when a
        // write to the display would block).
        gdk_display_sync(gdk_display_get_default());
    }
    gtk_widget_destroy(app.windows.back());
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> words;
    long count = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) {
            count = std::strtol(argv[++i], nullptr, 10);
        } else {
            words.push_back(argv[i]);
        }
    }
    if (words.empty() || count < 1) {
        g_printerr("usage: app_window NAME [TITLE] [--windows N]\n");
        return 2;
    }
    // Before the toolkit starts, which takes the app id and the class from it.
    g_set_prgname(words[0]);
    gtk_init(nullptr, nullptr);

    App app{words.size() > 1 ? words[1] : words[0], {}};
    for (long i = 0; i < count; ++i) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), app.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &app);
        app.windows.push_back(window);
        gtk_widget_show(window);
    }
    g_unix_signal_add(SIGUSR1, storm, &app);
    gtk_main();
    return 0;
}
