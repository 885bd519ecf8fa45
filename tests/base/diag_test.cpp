#include "base/diag.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "support.hpp"

namespace {

TEST(Diag, WritesOneWholeLine) {
    const std::string long_text(200000, 'x');
    test::StderrCapture capture;
    base::diag("launching firefox");
    base::diag("");
    base::diag(long_text);
    EXPECT_EQ(capture.text(),
              "quorvel: launching firefox\nquorvel: \nquorvel: " + long_text + "\n");
}

// Docks going through one change say each line once; outside the change,
// and in the next one, lines are said again.
TEST(Diag, OnceEachSaysEachLineOnce) {
    test::StderrCapture capture;
    {
        const base::OnceEach change;
        base::diag("a");
        base::diag("b");
        base::diag("a");
        base::diag("b");
    }
    base::diag("a");
    base::diag("a");
    {
        const base::OnceEach next;
        base::diag("a");
        base::diag("a");
    }
    // Ended out of order, the one made last still counts until it ends.
    auto first = std::make_unique<base::OnceEach>();
    auto second = std::make_unique<base::OnceEach>();
    base::diag("c");
    first.reset();
    base::diag("c");
    second.reset();
    base::diag("c");
    EXPECT_EQ(
        capture.text(),
        "quorvel: a\nquorvel: b\nquorvel: a\nquorvel: a\nquorvel: a\nquorvel: c\nquorvel: c\n");
}

TEST(Diag, OsErrorText) {
    EXPECT_EQ(base::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(base::os_error_text(13), "Permission denied (os error 13)");
}

// Runs diag with standard error replaced by the given descriptor (or closed
// when it is negative), then puts standard error back.
void diag_with_stderr(int fd) {
    const int saved = dup(STDERR_FILENO);
    if (fd >= 0) {
        dup2(fd, STDERR_FILENO);
    } else {
        close(STDERR_FILENO);
    }
    base::diag("nobody reads this");
    dup2(saved, STDERR_FILENO);
    close(saved);
}

TEST(Diag, ClosedOrUnreadStandardErrorIsHarmless) {
    diag_with_stderr(-1);

    // A pipe whose reader has gone: with the broken-pipe signal ignored, as
    // the dock has it, the write fails and the line is dropped.
    const auto old_handler = signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    diag_with_stderr(ends[1]);
    close(ends[1]);
    signal(SIGPIPE, old_handler);

    test::StderrCapture capture;
    base::diag("still here");
    EXPECT_EQ(capture.text(), "quorvel: still here\n");
}

}  // namespace
