/*
 * Runs the dock in a throwaway home directory. The constructor writes the configuration, which
 * items_toml() can compose, before start() builds the environment and calls spawn();
 * start_and_wait() then polls the session for the window. The process must end before its
 * directory is removed.
 */
#include "dock_run.hpp"

#include <cairo.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

void write_icon(const fs::path& path, int side, uint32_t rgb) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    // Cairo takes each channel from 0 to 1: 0xFF8000 becomes 1.0, about 0.5 and 0.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

std::string items_toml(const fs::path& dir,
                       const std::vector<std::tuple<std::string, std::string, uint32_t>>& items,
                       const std::string& settings) {
    // Settings come first, because in TOML a key after an [[app]] header belongs to that app.
    std::string toml = settings + "\n";
    int i = 0;
    for (const auto& [name, exec, colour] : items) {
        const fs::path icon = dir / ("icon" + std::to_string(i++) + ".png");
        write_icon(icon, 48, colour);
        // The strings go in as they are, so name and exec must hold no double quote or backslash.
        toml += "[[app]]\nname = \"" + name + "\"\nexec = \"" + exec + "\"\nicon = \"" +
                icon.string() + "\"\n";
    }
    return toml;
}

DockRun::DockRun(const std::string& toml) : DockRun(toml, QUORVEL_PATH) {}

DockRun::DockRun(const std::string& toml, fs::path program) : program_(std::move(program)) {
    static int counter = 0;
    // The pid keeps test processes apart and the counter the runs within one; remove_all clears
    // what an earlier process with the same pid left.
    dir_ = fs::temp_directory_path() /
           ("quorvel-e2e." + std::to_string(getpid()) + "." + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home/.config/quorvel");
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // start.
    std::ofstream(dir_ / "home/.config/quorvel/dock.toml") << toml;
}

DockRun::~DockRun() {
    process_.kill_now();
    fs::remove_all(dir_);
}

void DockRun::start(const std::map<std::string, std::optional<std::string>>& environment) {
    std::map<std::string, std::optional<std::string>> env = {
        {"HOME", (dir_ / "home").string()},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"GDK_BACKEND", std::nullopt},
        {"GDK_SCALE", std::nullopt},
        // Any GTK warning or critical ends the dock, and so fails the test.
        {"G_DEBUG", "fatal-warnings"},
    };
    // The caller's entries win over the defaults above.
    for (const auto& [name, value] : environment) env[name] = value;
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    process_ = spawn(argv, env, dir_ / "stderr");
}

void DockRun::start(const XSession& x,
                    const std::map<std::string, std::optional<std::string>>& environment) {
    std::map<std::string, std::optional<std::string>> env = environment;
    // emplace leaves an existing entry alone, so a DISPLAY given by the caller, even nullopt, wins
    // over the session's.
    env.emplace("DISPLAY", x.display_name());
    start(env);
}

Window DockRun::start_and_wait(
    const XSession& x, const std::map<std::string, std::optional<std::string>>& environment) {
    start(x, environment);
    std::optional<Window> window;
    if (!wait_for([&] { return (window = x.find_dock()).has_value(); })) {
        throw std::runtime_error("no dock window; stderr: " + stderr_text());
    }
    return *window;
}

}  // namespace e2e
