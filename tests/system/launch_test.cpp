#include "system/launch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/text.hpp"
#include "proc.hpp"
#include "support.hpp"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

const std::string kLinger = LINGER_PATH;

pid_t start(const std::string& command_line) {
    const auto result = spawn_detached(split_white_space(command_line));
    if (const auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << command_line << ": " << *error;
        return -1;
    }
    const pid_t pid = std::get<pid_t>(result);
    // The start returns as the exec begins; the program has its final
    // arguments and descriptors once its own code runs.
    EXPECT_TRUE(test::wait_until([&] { return test::lingering(pid); }));
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    EXPECT_TRUE(test::wait_until([&] { return test::gone(pid); })) << "pid " << pid << " left";
}

size_t open_descriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                             fs::directory_iterator()));
}

// Signal masks in /proc/<pid>/status are hexadecimal bit sets, bit n-1 for
// signal n.
unsigned long long status_mask(pid_t pid, const std::string& field) {
    std::istringstream status(test::read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << field << " missing";
    return ~0ull;
}

TEST(SpawnDetached, NewSessionStreamsOnDevNullNothingElseInherited) {
    // Give the process state that must not reach the started program: an
    // inheritable descriptor, a blocked signal and an ignored SIGPIPE.
    const int leaky = open("/dev/zero", O_RDONLY);
    ASSERT_GE(leaky, 3);
    sigset_t usr1, old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
    const auto old_pipe = signal(SIGPIPE, SIG_IGN);

    const pid_t pid = start(kLinger + " a b");

    signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    close(leaky);
    ASSERT_GT(pid, 0);

    const auto fields = test::stat_fields(pid);
    ASSERT_GE(fields.size(), 4u);
    EXPECT_EQ(fields[3], std::to_string(pid)) << "session id";
    EXPECT_EQ(fields[2], std::to_string(pid)) << "process group";
    EXPECT_EQ(test::cmdline(pid), (std::vector<std::string>{kLinger, "a", "b"}));

    const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> fds;
    for (const auto& entry : fs::directory_iterator(fd_dir)) {
        fds.push_back(entry.path().filename());
        EXPECT_EQ(fs::read_symlink(entry.path()), "/dev/null") << entry.path();
    }
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
    for (int fd = 0; fd < 3; ++fd) {
        const std::string info =
            test::read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
        const size_t at = info.find("flags:");
        ASSERT_NE(at, std::string::npos);
        const int access = std::stoi(info.substr(at + 6), nullptr, 8) & O_ACCMODE;
        EXPECT_EQ(access, fd == 0 ? O_RDONLY : O_WRONLY) << "descriptor " << fd;
    }

    EXPECT_EQ(status_mask(pid, "SigBlk"), 0ull);
    EXPECT_EQ(status_mask(pid, "SigIgn") & (1ull << (SIGPIPE - 1)), 0ull);
    stop(pid);
}

TEST(SpawnDetached, WordsBecomeArgumentsUnchanged) {
    struct Case {
        std::string command_line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {kLinger + " --new-window", {kLinger, "--new-window"}},
        {kLinger + " a  b", {kLinger, "a", "b"}},
        {kLinger + " 'x y'", {kLinger, "'x", "y'"}},
        {kLinger + " %U $HOME ~ *", {kLinger, "%U", "$HOME", "~", "*"}},
        {"\t" + kLinger + "\u3000tab\n", {kLinger, "tab"}},
    };
    for (const Case& c : cases) {
        const pid_t pid = start(c.command_line);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(test::cmdline(pid), c.args) << c.command_line;
        stop(pid);
    }
}

TEST(SpawnDetached, SearchesPath) {
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", (fs::path(kLinger).parent_path().string() + ":" + old_path).c_str(), 1);
    const pid_t pid = start(fs::path(kLinger).filename().string() + " found");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(test::cmdline(pid), (std::vector<std::string>{"linger", "found"}));
    stop(pid);
}

TEST(SpawnDetached, ExitedProgramLeavesNoZombie) {
    const auto started = spawn_detached({kLinger, "exit"});
    ASSERT_TRUE(std::holds_alternative<pid_t>(started));
    const pid_t pid = std::get<pid_t>(started);
    // A zombie keeps its /proc entry until it is collected.
    EXPECT_TRUE(test::wait_until([&] { return test::gone(pid); }));
}

TEST(Launch, ReportsWhatItStartsAndWhyItFails) {
    const fs::path dir = fs::temp_directory_path() / ("launch_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string not_executable = dir / "plain-file";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        std::string exec;
        std::string lines;
    };
    const Case cases[] = {
        {"quorvel-no-such-program --x",
         "quorvel: launching quorvel-no-such-program --x\n"
         "quorvel: failed to launch quorvel-no-such-program --x: "
         "No such file or directory (os error 2)\n"},
        {"/nonexistent/bin/app",
         "quorvel: launching /nonexistent/bin/app\n"
         "quorvel: failed to launch /nonexistent/bin/app: No such file or directory (os error 2)\n"},
        {not_executable + " arg",
         "quorvel: launching " + not_executable + " arg\n"
         "quorvel: failed to launch " + not_executable + " arg: Permission denied (os error 13)\n"},
        {dir.string(),
         "quorvel: launching " + dir.string() + "\n"
         "quorvel: failed to launch " + dir.string() + ": Permission denied (os error 13)\n"},
        {"app\0x arg"s,
         "quorvel: launching app\0x arg\n"
         "quorvel: failed to launch app\0x arg: nul byte found in provided data\n"s},
        {"", "quorvel: launching \n"},
        {" \t\u3000", "quorvel: launching  \t\u3000\n"},
    };
    const size_t descriptors_before = open_descriptors();
    for (const Case& c : cases) {
        test::StderrCapture capture;
        launch(c.exec);
        EXPECT_EQ(capture.text(), c.lines);
    }
    EXPECT_EQ(open_descriptors(), descriptors_before);
    fs::remove_all(dir);
}

TEST(Launch, SuccessWritesOnlyTheLaunchingLine) {
    test::StderrCapture capture;
    launch(kLinger + " exit");
    EXPECT_EQ(capture.text(), "quorvel: launching " + kLinger + " exit\n");
    EXPECT_TRUE(test::wait_until([] { return test::children().empty(); }));
}

}  // namespace
