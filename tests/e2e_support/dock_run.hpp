#pragma once

// The real dock on a test X server, with its own HOME and dock.toml.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "x_session.hpp"

namespace e2e {

// Writes a square PNG of one opaque colour (0xRRGGBB).
void write_icon(const std::filesystem::path& path, int side, uint32_t rgb);

// A dock.toml of items given by name, command line and icon colour; the
// 48-pixel icons are written into dir.
std::string items_toml(const std::filesystem::path& dir,
                       const std::vector<std::tuple<std::string, std::string, uint32_t>>& items,
                       const std::string& settings = "");

class DockRun {
  public:
    // A temporary HOME whose .config/quorvel/dock.toml holds toml; the dock
    // started is this build's, or the given program.
    explicit DockRun(const std::string& toml);
    DockRun(const std::string& toml, std::filesystem::path program);
    ~DockRun();
    DockRun(const DockRun&) = delete;
    DockRun& operator=(const DockRun&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // Given to the dock after its name when it starts.
    std::vector<std::string> arguments;

    // Starts the dock with its HOME, no display of any kind unless the
    // environment (as for spawn()) gives one.
    void start(const std::map<std::string, std::optional<std::string>>& environment);
    // Starts it on the session's X display.
    void start(const XSession& x,
               const std::map<std::string, std::optional<std::string>>& environment = {});
    // Starts it and waits until its window is viewable.
    Window start_and_wait(
        const XSession& x,
        const std::map<std::string, std::optional<std::string>>& environment = {});

    Process& process() { return process_; }
    std::string stderr_text() const { return process_.stderr_text(); }

  private:
    std::filesystem::path program_;
    std::filesystem::path dir_;
    Process process_;
};

}  // namespace e2e
