#include "system/xrandr.hpp"

#include <glib.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string>

#include "base/text.hpp"

namespace sys {

namespace {

// A decimal number as a whole: optional sign, digits with an optional
// fraction and exponent, or inf/infinity/nan in any case. No white space, no
// hexadecimal.
std::optional<float> parse_decimal(std::string_view text) {
    std::string_view number = text;
    if (number.starts_with('+')) {
        number.remove_prefix(1);
        if (number.starts_with('-')) return std::nullopt;
    }
    // from_chars would also take "nan(chars)".
    if (number.find('(') != std::string_view::npos) return std::nullopt;
    float value = 0.0f;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (stop != end || number.empty()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Beyond float range: infinity or zero, with its sign.
        return std::strtof(std::string(number).c_str(), nullptr);
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

// Removes every comma at either end.
std::string_view trim_commas(std::string_view text) {
    while (!text.empty() && text.front() == ',') text.remove_prefix(1);
    while (!text.empty() && text.back() == ',') text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<ui::ScreenSize> parse_xrandr_output(std::string_view output) {
    constexpr std::string_view kCurrent = "current";
    while (!output.empty()) {
        const size_t newline = output.find('\n');
        std::string_view line = output.substr(0, newline);
        output.remove_prefix(newline == std::string_view::npos ? output.size() : newline + 1);
        if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }

        const size_t current = line.find(kCurrent);
        if (!line.starts_with("Screen") || current == std::string_view::npos) continue;
        std::string_view size = line.substr(current + kCurrent.size());
        size = size.substr(0, size.find(kCurrent));

        const size_t x = size.find('x');
        if (x == std::string_view::npos) continue;
        // The first two pieces of a split at every "x".
        const std::string_view width_piece = size.substr(0, x);
        std::string_view height_piece = size.substr(x + 1);
        height_piece = height_piece.substr(0, height_piece.find('x'));

        const std::string_view width_text = trim_commas(base::trim_white_space(width_piece));
        std::string_view height_text = base::trim_white_space(height_piece);
        height_text = base::trim_white_space(height_text.substr(0, height_text.find(',')));

        const auto width = parse_decimal(width_text);
        const auto height = parse_decimal(height_text);
        if (!width || !height) return std::nullopt;
        return ui::ScreenSize{*width, *height};
    }
    return std::nullopt;
}

PendingScreen start_measuring_screen(const char* program, int timeout_ms) {
    const char* argv[] = {program, "--current", nullptr};
    PendingScreen pending;
    GPid pid;
    int out_fd;
    if (g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr,
                                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                                 nullptr, nullptr, &pid, nullptr, &out_fd, nullptr, nullptr)) {
        pending.pid = pid;
        pending.output = out_fd;
        pending.deadline_ms = g_get_monotonic_time() / 1000 + timeout_ms;
    }
    return pending;
}

namespace {

int milliseconds_until(int64_t deadline_ms) {
    return static_cast<int>(std::max<int64_t>(deadline_ms - g_get_monotonic_time() / 1000, 0));
}

// Waits until the descriptor is readable or the deadline passes; false then.
bool wait_readable(int fd, int64_t deadline_ms) {
    for (;;) {
        pollfd poll_fd{fd, POLLIN, 0};
        const int ready = poll(&poll_fd, 1, milliseconds_until(deadline_ms));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Reaps the process, waiting for it until the deadline at most, then
// killing it.
void reap(int pid, int64_t deadline_ms) {
    // glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process < 0 || !wait_readable(process, deadline_ms)) kill(pid, SIGKILL);
    if (process >= 0) close(process);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ui::ScreenSize finish_measuring_screen(PendingScreen& pending) {
    if (pending.pid <= 0) return ui::kFallbackScreen;
    std::string output;
    bool ended = false;  // its whole output, or all of it that is read
    char buffer[4096];
    while (wait_readable(pending.output, pending.deadline_ms)) {
        const size_t room = std::min(sizeof buffer, kXrandrOutputLimit - output.size());
        const ssize_t n = read(pending.output, buffer, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        output.append(buffer, static_cast<size_t>(n));
        if (output.size() == kXrandrOutputLimit) {
            ended = true;
            // Whatever it still has to say is not read; it need not finish.
            kill(pending.pid, SIGKILL);
            break;
        }
    }
    close(pending.output);
    // Its exit status is not looked at.
    reap(pending.pid, pending.deadline_ms);
    pending = PendingScreen{};
    if (!ended) return ui::kFallbackScreen;
    // Every text the parser looks for is ASCII, and invalid UTF-8 is never
    // white space nor part of a number, so the raw bytes parse exactly as
    // their lossy UTF-8 decoding would.
    return parse_xrandr_output(output).value_or(ui::kFallbackScreen);
}

}  // namespace sys
