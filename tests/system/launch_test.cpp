/*
 * Checks how programs are started: by spawn_detached, by spawn_held, which keeps the process
 * waiting before it runs the program, and by launch, which takes a command line and reports on
 * standard error. Successful starts run a small helper program, which the tests look at from
 * outside through /proc and then kill or let exit. Several tests change the state of their own
 * process, such as its environment, signal mask or descriptors, because a child would inherit it,
 * and put it back afterwards.
 */
#include "system/launch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/text.hpp"
#include "proc.hpp"
#include "support.hpp"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Command lines are built from this path and split at white space, so the path itself must contain
// none.
const std::string kLinger = LINGER_PATH;

// Gives -1 after recording a failure. It cannot use ASSERT, which needs a function returning void,
// so the caller has to check the pid.
pid_t start(const std::string& command_line) {
    const auto result = sys::spawn_detached(base::split_white_space(command_line));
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

// The pid must be that of a real process: kill with -1 would signal every process the user may
// signal. SIGKILL cannot be caught or blocked, so the program has no say in its end.
void stop(pid_t pid) {
    kill(pid, SIGKILL);
    EXPECT_TRUE(test::wait_until([&] { return test::gone(pid); })) << "pid " << pid << " left";
}

// The count includes the descriptor that the directory iterator itself has open. That one is there
// in each call, so two counts can still be compared.
size_t open_descriptors() {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Signal masks in /proc/<pid>/status are hexadecimal bit sets, bit n-1 for
// signal n.
unsigned long long status_mask(pid_t pid, const std::string& field) {
    std::istringstream status(test::read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        // The colon belongs to the match, so that a longer field name does not pass. What follows
        // is a tab and the digits; stoull skips the tab.
        if (line.rfind(field + ":", 0) == 0)
            return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << field << " missing";
    // With all bits set, the callers' comparisons with 0 fail as well.
    return ~0ull;
}

// Starts linger through spawn while the dock's process has state that must
// not reach the started program (an inheritable descriptor, a blocked
// signal and an ignored SIGPIPE), and checks that none did: a new session,
// the standard streams on /dev/null and nothing else.
void expect_detached(const std::function<pid_t(const std::string&)>& spawn) {
    // Opened without O_CLOEXEC, so it would survive the exec unless the spawn code closes it. It
    // must be 3 or higher, since 0 to 2 are the standard streams, which are replaced anyway.
    // /dev/zero can be told from the /dev/null expected below.
    const int leaky = open("/dev/zero", O_RDONLY);
    ASSERT_GE(leaky, 3);
    sigset_t usr1, old_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // A blocked signal and an ignored one both outlast fork and exec, unlike a handler, which exec
    // resets. The child therefore has to undo them itself.
    pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);
    const auto old_pipe = signal(SIGPIPE, SIG_IGN);

    const pid_t pid = spawn(kLinger + " a b");

    // Put back before the first assertion about the child, because a failing ASSERT leaves the
    // function and later tests would run with the changed state.
    signal(SIGPIPE, old_pipe);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    close(leaky);
    ASSERT_GT(pid, 0);

    // The fields begin after the pid and the program name: state, parent, process group, session.
    // A process that called setsid leads both its session and its group, so both numbers equal its
    // pid.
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
    // Directory entries come in no fixed order. Comparing the whole list also catches a missing
    // stream, which the loop above would not notice.
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
    for (int fd = 0; fd < 3; ++fd) {
        const std::string info =
            test::read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
        const size_t at = info.find("flags:");
        ASSERT_NE(at, std::string::npos);
        // The flags are octal and hold more than the access mode: 0100001 masked with O_ACCMODE
        // leaves 1, which is O_WRONLY. The 6 skips "flags:".
        const int access = std::stoi(info.substr(at + 6), nullptr, 8) & O_ACCMODE;
        EXPECT_EQ(access, fd == 0 ? O_RDONLY : O_WRONLY) << "descriptor " << fd;
    }

    // No signal at all may be blocked, but of the ignored ones only SIGPIPE is checked: signal 13
    // is bit 12, the mask 0x1000.
    EXPECT_EQ(status_mask(pid, "SigBlk"), 0ull);
    EXPECT_EQ(status_mask(pid, "SigIgn") & (1ull << (SIGPIPE - 1)), 0ull);
    stop(pid);
}

TEST(SpawnDetached, NewSessionStreamsOnDevNullNothingElseInherited) {
    expect_detached(start);
}

// A held process, once let go, is the process spawn_detached makes; before,
// it has not run the program.
TEST(SpawnHeld, LetGoItIsTheProcessSpawnDetachedMakes) {
    // The held process is made inside expect_detached, while the descriptor and signal state is
    // still in place, so it has to pass the same checks as a detached one.
    expect_detached([](const std::string& command_line) -> pid_t {
        const auto result = sys::spawn_held(base::split_white_space(command_line), 10000);
        if (const auto* error = std::get_if<std::string>(&result)) {
            ADD_FAILURE() << command_line << ": " << *error;
            return -1;
        }
        const sys::HeldProcess held = std::get<sys::HeldProcess>(result);
        // Gives a process that does not wait at the gate the time to show itself. Without the
        // pause the next check could pass merely because the program had not got going yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(test::lingering(held.pid)) << "ran before it was let go";
        close(held.gate);
        EXPECT_TRUE(test::wait_until([&] { return test::lingering(held.pid); }));
        // Its program ran: the error pipe ends empty.
        char byte;
        // read blocks until data comes or the last write end is closed. A successful exec closes
        // that end without writing, so 0 bytes means the program was run.
        EXPECT_EQ(read(held.errors, &byte, 1), 0);
        close(held.errors);
        return held.pid;
    });
}

TEST(SpawnHeld, GoesOnByItselfAfterTheWait) {
    const auto result = sys::spawn_held({kLinger, "waited"}, 300);
    ASSERT_TRUE(std::holds_alternative<sys::HeldProcess>(result));
    const sys::HeldProcess held = std::get<sys::HeldProcess>(result);
    // The gate is still open here, so only the end of the wait of 300 can have let the process go
    // on.
    EXPECT_TRUE(test::wait_until([&] { return test::lingering(held.pid); }));
    close(held.gate);
    close(held.errors);
    stop(held.pid);
}

TEST(SpawnHeld, AProgramThatCannotRunSaysWhy) {
    const auto result = sys::spawn_held({"/nonexistent/program"}, 10000);
    // Holding succeeds even for a missing program, because the exec is tried only after the gate.
    // The failure comes later through the pipe, as one int with the errno value.
    ASSERT_TRUE(std::holds_alternative<sys::HeldProcess>(result));
    const sys::HeldProcess held = std::get<sys::HeldProcess>(result);
    close(held.gate);
    int error = 0;
    EXPECT_EQ(read(held.errors, &error, sizeof error), static_cast<ssize_t>(sizeof error));
    EXPECT_EQ(error, ENOENT);
    close(held.errors);
    EXPECT_TRUE(test::wait_until([&] { return test::gone(held.pid); }));
    // The s suffix keeps the null byte inside the string. An argument for exec ends at its first
    // null, so this one cannot be passed on and is refused at once, with no process to hold.
    EXPECT_EQ(std::get<std::string>(sys::spawn_held({"a\0b"s}, 10)),
              "nul byte found in provided data");
}

TEST(SpawnDetached, WordsBecomeArgumentsUnchanged) {
    struct Case {
        std::string command_line;
        std::vector<std::string> args;
    };
    // No shell is involved: quotes do not group, so 'x y' becomes the two words 'x and y', and
    // variables, ~, * and %U stay as written. Runs of white space count as one separator, and the
    // ideographic space U+3000 is white space too.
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
    // Copied into a string, as the setenv that follows may invalidate what getenv returned.
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", (fs::path(kLinger).parent_path().string() + ":" + old_path).c_str(), 1);
    const pid_t pid = start(fs::path(kLinger).filename().string() + " found");
    // Restored before the assertion, so that a failed start does not leave the changed PATH to
    // later tests.
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_GT(pid, 0);
    // The first argument stays the bare name as typed, not the path at which the search found it.
    EXPECT_EQ(test::cmdline(pid), (std::vector<std::string>{"linger", "found"}));
    stop(pid);
}

// Nothing is killed here: the program ends by itself, and the process must be collected without
// the caller doing anything for it.
TEST(SpawnDetached, ExitedProgramLeavesNoZombie) {
    const auto started = sys::spawn_detached({kLinger, "exit"});
    ASSERT_TRUE(std::holds_alternative<pid_t>(started));
    const pid_t pid = std::get<pid_t>(started);
    // A zombie keeps its /proc entry until it is collected.
    EXPECT_TRUE(test::wait_until([&] { return test::gone(pid); }));
}

TEST(Launch, ReportsWhatItStartsAndWhyItFails) {
    // The pid in the name keeps test processes that run at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("launch_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string not_executable = dir / "plain-file";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    // Replaces all permission bits. With no execute bit set for anyone, even root is refused, so
    // the expected error does not depend on who runs the test.
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        std::string exec;
        std::string lines;
    };
    // The launching line repeats the command unchanged, with its null byte or tabs. A command
    // without words gets that line alone, as there is nothing to start and so nothing to fail.
    const Case cases[] = {
        {"quorvel-no-such-program --x",
         "quorvel: launching quorvel-no-such-program --x\n"
         "quorvel: failed to launch quorvel-no-such-program --x: "
         "No such file or directory (os error 2)\n"},
        {"/nonexistent/bin/app",
         "quorvel: launching /nonexistent/bin/app\n"
         "quorvel: failed to launch /nonexistent/bin/app: No such file or directory (os error "
         "2)\n"},
        {not_executable + " arg", "quorvel: launching " + not_executable +
                                      " arg\n"
                                      "quorvel: failed to launch " +
                                      not_executable + " arg: Permission denied (os error 13)\n"},
        {dir.string(), "quorvel: launching " + dir.string() +
                           "\n"
                           "quorvel: failed to launch " +
                           dir.string() + ": Permission denied (os error 13)\n"},
        {"app\0x arg"s,
         "quorvel: launching app\0x arg\n"
         "quorvel: failed to launch app\0x arg: nul byte found in provided data\n"s},
        {"", "quorvel: launching \n"},
        {" \t\u3000", "quorvel: launching  \t\u3000\n"},
    };
    // Failed starts must close whatever they opened. Each capture ends with its pass of the loop,
    // before the second count, so it does not add to it.
    const size_t descriptors_before = open_descriptors();
    for (const Case& c : cases) {
        test::StderrCapture capture;
        sys::launch(c.exec);
        // Read as soon as launch returns, so a failure must have been reported by then and not
        // later in the background.
        EXPECT_EQ(capture.text(), c.lines);
    }
    EXPECT_EQ(open_descriptors(), descriptors_before);
    fs::remove_all(dir);
}

TEST(Launch, SuccessWritesOnlyTheLaunchingLine) {
    test::StderrCapture capture;
    sys::launch(kLinger + " exit");
    EXPECT_EQ(capture.text(), "quorvel: launching " + kLinger + " exit\n");
    // Waits until this process has no children left, which shows that the exited program was
    // collected and keeps it out of the tests that follow.
    EXPECT_TRUE(test::wait_until([] { return test::children().empty(); }));
}

}  // namespace

namespace {

// The variables of a running process, from /proc.
std::vector<std::string> environment_of(pid_t pid) {
    const std::string text = test::read_file("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\0', start);
        entries.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return entries;
}

// The = makes the name match in full: PATH does not count an entry that merely begins with those
// letters.
size_t count_named(const std::vector<std::string>& entries, const std::string& name) {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& e) {
        return e.rfind(name + "=", 0) == 0;
    }));
}

}  // namespace

// A started process gets the variables given on top of the dock's: new
// ones added, one of the same name replaced, everything else as it was;
// held or not. Without any, it gets the dock's environment unchanged.
TEST(Spawn, ExtraVariablesReachTheProgram) {
    setenv("QUORVEL_TEST_KEPT", "kept", 1);
    setenv("QUORVEL_TEST_REPLACED", "old", 1);
    const sys::Environment extra{"QUORVEL_TEST_NEW=new", "QUORVEL_TEST_REPLACED=new"};
    // Both ways of starting have to build the same environment, so the same checks run for each
    // and the trace names the one that failed.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "detached");
        pid_t pid = -1;
        if (held) {
            const auto result = sys::spawn_held({kLinger, "environment"}, 10000, {}, extra);
            const sys::HeldProcess process = std::get<sys::HeldProcess>(result);
            close(process.gate);
            close(process.errors);
            pid = process.pid;
        } else {
            pid = std::get<pid_t>(sys::spawn_detached({kLinger, "environment"}, {}, extra));
        }
        ASSERT_TRUE(test::wait_until([&] { return test::lingering(pid); }));
        const auto entries = environment_of(pid);
        for (const char* entry :
             {"QUORVEL_TEST_KEPT=kept", "QUORVEL_TEST_NEW=new", "QUORVEL_TEST_REPLACED=new"}) {
            EXPECT_NE(std::find(entries.begin(), entries.end(), entry), entries.end()) << entry;
        }
        // Finding the new value is not enough: had the old entry stayed beside it, a program could
        // read either one.
        EXPECT_EQ(count_named(entries, "QUORVEL_TEST_REPLACED"), 1u);
        EXPECT_EQ(count_named(entries, "PATH"), 1u);
        stop(pid);
    }
    // Started without extra variables, after the two starts that had them. The old value shows
    // that those starts left this process's own environment alone.
    const pid_t plain = start(kLinger + " plain");
    const auto entries = environment_of(plain);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "QUORVEL_TEST_REPLACED=old"),
              entries.end());
    EXPECT_EQ(count_named(entries, "QUORVEL_TEST_NEW"), 0u);
    stop(plain);
    unsetenv("QUORVEL_TEST_KEPT");
    unsetenv("QUORVEL_TEST_REPLACED");
}

// A started process's end is told, with its pid, once it has been reaped.
TEST(Spawn, TheEndOfAProcessIsTold) {
    std::vector<pid_t> ended;
    const pid_t pid = std::get<pid_t>(
        sys::spawn_detached({kLinger, "exit"}, [&](pid_t p) { ended.push_back(p); }));
    EXPECT_TRUE(test::wait_until([&] { return !ended.empty(); }));
    // Comparing the whole list checks the pid and also that the end was told just once so far.
    EXPECT_EQ(ended, std::vector<pid_t>{pid});
    // Checked without waiting, since the callback may come only after the process has been reaped.
    EXPECT_TRUE(test::gone(pid));
}
