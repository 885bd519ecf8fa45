// The dock's command line: start the dock, or check, help and version.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check.hpp"
#include "app/dock_app.hpp"
#include "base/diag.hpp"
#include "config/command_line.hpp"

namespace {

// Standard streams that are not open get /dev/null, so that no file the dock
// opens later lands on descriptor 0, 1 or 2. A write to a pipe without a
// reader fails with an error instead of ending the dock.
void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    const config::CommandLine command = config::parse_command_line(arguments);
    // The file stays the same one when the dock's working directory is not.
    std::optional<std::string> config_file;
    if (command.config_file) config_file = std::filesystem::absolute(*command.config_file);
    switch (command.action) {
        case config::Action::run:
            return app::run_dock(config_file);
        case config::Action::check: {
            const app::CheckResult result = app::check(config_file);
            write_out(result.report);
            return result.status;
        }
        case config::Action::help:
            write_out(config::usage_text());
            return 0;
        case config::Action::version:
            write_out(config::version_text());
            return 0;
        case config::Action::unknown_option:
            base::diag("unknown option '" + command.unknown + "'");
            base::diag("try 'quorvel --help'");
            return 2;
        case config::Action::repeated_option:
            base::diag("option '" + command.unknown + "' given twice");
            base::diag("try 'quorvel --help'");
            return 2;
        case config::Action::conflicting_options:
            base::diag("options '" + command.unknown + "' and '" + command.other +
                       "' cannot be combined");
            base::diag("try 'quorvel --help'");
            return 2;
        case config::Action::missing_file:
            base::diag("option '" + command.unknown + "' needs a file");
            base::diag("try 'quorvel --help'");
            return 2;
    }
    return 2;
}
