// Where sway's windows are, as the dock follows them through sway's IPC:
// the client against a stand-in for sway's socket that says exactly what
// each test wants, and against a real headless sway with real GTK clients
// (app_window); and the platform's choice of it, through area_probe.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json-glib/json-glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main_loop.hpp"
#include "platform/wayland/sway_windows.hpp"
#include "proc.hpp"
#include "sway.hpp"
#include "temp_tree.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::wayland::kSwayTreeGap;
using platform::wayland::SwayRetry;
using running::Window;
using ui::PixelRect;

constexpr uint32_t kSubscribe = 2;
constexpr uint32_t kGetTree = 4;
constexpr uint32_t kWorkspaceEvent = 0x80000000u;
constexpr uint32_t kWindowEvent = 0x80000003u;

// Waits short enough that tests do not wait long for a connection made
// again.
constexpr SwayRetry kQuickRetry{std::chrono::milliseconds(10), std::chrono::milliseconds(40)};

// Warnings of GLib and of the code under test fail the test. The main
// loop is made first, so that its own descriptor is not counted as the
// tracker's.
class FatalWarnings : public ::testing::Environment {
  public:
    void SetUp() override {
        g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
        g_main_context_default();
    }
};
const auto* const kFatalWarnings = ::testing::AddGlobalTestEnvironment(new FatalWarnings);

// Dispatches whatever is ready in the main loop, until nothing is.
void run_ready() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool is_socket(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

// A tracker on the given socket and what it reported. The sockets it
// opened are those that were not open before it.
class Tracking {
  public:
    explicit Tracking(const std::string& socket, SwayRetry retry = {}) {
        const std::set<int> before = test::own_descriptors();
        setenv("SWAYSOCK", socket.c_str(), 1);
        tracker_ = platform::wayland::track_sway_windows(
            [this](std::vector<Window> windows) {
                ++calls_;
                windows_ = std::move(windows);
            },
            retry);
        unsetenv("SWAYSOCK");
        for (int fd : test::own_descriptors()) {
            if (!before.contains(fd) && is_socket(fd)) opened_.push_back(fd);
        }
    }

    bool started() const { return tracker_ != nullptr; }
    void stop() { tracker_.reset(); }
    int calls() const { return calls_; }
    const std::vector<Window>& windows() const { return windows_; }
    const std::vector<int>& opened() const { return opened_; }

    // The reported windows of the app.
    std::vector<Window> of(const std::string& app_id) const {
        std::vector<Window> found;
        for (const auto& window : windows_) {
            if (window.app_id == app_id) found.push_back(window);
        }
        return found;
    }

  private:
    int calls_ = 0;
    std::vector<Window> windows_;
    std::vector<int> opened_;
    std::unique_ptr<platform::AreaTracker> tracker_;
};

// One message of sway's IPC.
struct Message {
    uint32_t type = 0;
    std::string payload;
    friend bool operator==(const Message&, const Message&) = default;
};

std::ostream& operator<<(std::ostream& out, const Message& message) {
    return out << "{type " << message.type << ", \"" << message.payload << "\"}";
}

// A message as sway writes it: "i3-ipc", the payload's length and the type
// in this machine's byte order, then the payload.
std::string frame(uint32_t type, const std::string& payload) {
    const auto length = static_cast<uint32_t>(payload.size());
    std::string bytes = "i3-ipc";
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    return bytes + payload;
}

// A tree of one workspace, shown, holding views of the given ids and
// app ids, each 100 by 50 at x = 100 × its place.
std::string tree(const std::vector<std::pair<int, std::string>>& views) {
    std::string nodes;
    for (size_t i = 0; i < views.size(); ++i) {
        nodes += (i ? "," : "") + std::string(R"({"type":"con","id":)") +
                 std::to_string(views[i].first) + R"(,"app_id":")" + views[i].second +
                 R"(","pid":77,"visible":true,"focused":false,"fullscreen_mode":0,)" +
                 R"("rect":{"x":)" + std::to_string(100 * i) +
                 R"(,"y":0,"width":100,"height":50},"nodes":[],"floating_nodes":[]})";
    }
    return R"({"id":1,"type":"root","nodes":[{"id":2,"type":"output","nodes":[)"
           R"({"id":3,"type":"workspace","nodes":[)" +
           nodes + "]}]}]}";
}

// What tracker reports of tree().
std::vector<Window> windows_of(const std::vector<std::pair<int, std::string>>& views) {
    std::vector<Window> windows;
    for (size_t i = 0; i < views.size(); ++i) {
        windows.push_back({.id = static_cast<uint64_t>(views[i].first),
                           .app_id = views[i].second,
                           .pid = 77,
                           .area = ui::PixelRect{static_cast<int>(100 * i), 0, 100, 50},
                           .on_current_desktop = true});
    }
    return windows;
}

// A stand-in for sway's IPC socket in a temporary directory: it takes a
// connection at a time and says exactly what the test gives it.
class FakeSway {
  public:
    FakeSway() {
        listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path().c_str(), sizeof address.sun_path - 1);
        if (bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listening_, 4) != 0) {
            throw std::runtime_error("cannot listen on " + path());
        }
    }
    ~FakeSway() {
        if (client_ >= 0) close(client_);
        close(listening_);
    }
    FakeSway(const FakeSway&) = delete;
    FakeSway& operator=(const FakeSway&) = delete;

    std::string path() const { return dir_.path("ipc.sock"); }

    // Takes a connection a tracker made, in place of the one before;
    // whether there was one.
    bool accept_client() {
        const int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return false;
        if (client_ >= 0) close(client_);
        client_ = client;
        ++accepted_;
        return true;
    }
    // The connections taken.
    int accepted() const { return accepted_; }

    void send(const std::string& bytes) const {
        ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void send(uint32_t type, const std::string& payload) const { send(frame(type, payload)); }

    // The next message the tracker has sent; nothing when it has sent no
    // other.
    std::optional<Message> next() const {
        char header[14];
        if (recv(client_, header, sizeof header, MSG_DONTWAIT) != sizeof header) {
            return std::nullopt;
        }
        if (std::string_view(header, 6) != "i3-ipc") return Message{0xFFFFFFFF, "bad magic"};
        uint32_t length = 0;
        Message message;
        std::memcpy(&length, header + 6, sizeof length);
        std::memcpy(&message.type, header + 10, sizeof message.type);
        message.payload.resize(length);
        if (length > 0 && recv(client_, message.payload.data(), length, MSG_DONTWAIT) !=
                              static_cast<ssize_t>(length)) {
            return Message{0xFFFFFFFF, "cut short"};
        }
        return message;
    }

    // Closes this end, as sway does when it exits.
    void hang_up() {
        close(client_);
        client_ = -1;
    }

    // Whether the tracker has closed its end.
    bool closed() const {
        char byte;
        return recv(client_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }

    // Answers the subscription and the first request for the tree.
    void answer_start(const std::string& first_tree) const {
        send(kSubscribe, R"({"success":true})");
        send(kGetTree, first_tree);
    }

  private:
    test::TempTree dir_;
    int listening_ = -1;
    int client_ = -1;
    int accepted_ = 0;
};

// What a tracker asks when it has connected.
void expect_start(const FakeSway& sway) {
    EXPECT_EQ(sway.next(), (Message{kSubscribe, R"(["window","workspace"])"}));
    EXPECT_EQ(sway.next(), (Message{kGetTree, ""}));
    EXPECT_EQ(sway.next(), std::nullopt);
}

// A tracker connected to a stand-in, which has read what it asked at the
// start.
struct Connected {
    FakeSway sway;
    Tracking tracking;

    explicit Connected(SwayRetry retry = kQuickRetry) : tracking(sway.path(), retry) {
        EXPECT_TRUE(sway.accept_client());
        run_ready();
        expect_start(sway);
    }

    // Waits for the tracker to connect again; whether it did, and asked
    // what it asks at the start.
    bool reconnected() {
        if (!test::run_until([&] { return sway.accept_client(); })) return false;
        run_ready();
        expect_start(sway);
        return true;
    }
};

TEST(SwayIpc, WithoutASocketToConnectToThereIsNoTracker) {
    test::TempTree dir;
    const std::string file = dir.write("file", "not a socket");
    // A socket that no one listens on any more.
    const std::string stale = dir.path("stale.sock");
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    const std::set<int> before = test::own_descriptors();
    for (const std::string& socket : {std::string(), dir.path("missing.sock"), file, stale,
                                      dir.path() + std::string(200, 'x')}) {
        SCOPED_TRACE(socket);
        EXPECT_FALSE(Tracking(socket).started());
    }
    unsetenv("SWAYSOCK");
    EXPECT_EQ(platform::wayland::track_sway_windows([](std::vector<Window>) {}), nullptr);
    EXPECT_EQ(test::own_descriptors(), before) << "a descriptor left open";
}

TEST(SwayIpc, SubscribesAsksForTheTreeAndReportsItsViews) {
    Connected connected;
    FakeSway& sway = connected.sway;
    Tracking& tracking = connected.tracking;
    ASSERT_EQ(tracking.opened().size(), 1u);
    // Not inherited by what the dock launches.
    EXPECT_NE(fcntl(tracking.opened()[0], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(tracking.calls(), 0);

    sway.answer_start(tree({{5, "editor"}, {6, "foot"}}));
    run_ready();
    EXPECT_EQ(tracking.calls(), 1);
    EXPECT_EQ(tracking.windows(), windows_of({{5, "editor"}, {6, "foot"}}));
    EXPECT_EQ(sway.next(), std::nullopt) << "nothing asked without an event";
    EXPECT_FALSE(sway.closed());
}

TEST(SwayIpc, AnEmptyTreeIsReportedToo) {
    Connected connected;
    connected.sway.answer_start(tree({}));
    run_ready();
    EXPECT_EQ(connected.tracking.calls(), 1);
    EXPECT_TRUE(connected.tracking.windows().empty());
}

TEST(SwayIpc, EventsThatComeTogetherMakeOneRequestAndOnlyChangesAreReported) {
    Connected connected;
    FakeSway& sway = connected.sway;
    Tracking& tracking = connected.tracking;

    // Events while the first tree is awaited ask for it once more, after it
    // (and after the gap).
    for (int i = 0; i < 5; ++i) sway.send(kWindowEvent, R"({"change":"move"})");
    sway.send(kWorkspaceEvent, R"({"change":"focus"})");
    run_ready();
    EXPECT_EQ(sway.next(), std::nullopt);
    sway.answer_start(tree({{5, "editor"}}));
    run_ready();
    EXPECT_EQ(tracking.calls(), 1);
    ASSERT_TRUE(test::run_until([&] { return sway.next() == Message{kGetTree, ""}; }));
    run_ready();
    EXPECT_EQ(sway.next(), std::nullopt);

    // The same tree again is not reported.
    sway.send(kGetTree, tree({{5, "editor"}}));
    run_ready();
    EXPECT_EQ(tracking.calls(), 1);
    EXPECT_EQ(sway.next(), std::nullopt);

    // Events of other kinds ask for nothing.
    sway.send(0x80000002u, R"({"change":"default"})");
    sway.send(0x80000006u, R"({"change":"exit"})");
    run_ready();
    EXPECT_EQ(sway.next(), std::nullopt);

    // A window event asks for the tree; a changed one is reported.
    sway.send(kWindowEvent, R"({"change":"new"})");
    ASSERT_TRUE(test::run_until([&] { return sway.next() == Message{kGetTree, ""}; }));
    run_ready();
    EXPECT_EQ(sway.next(), std::nullopt);
    sway.send(kGetTree, tree({{5, "editor"}, {8, "xterm"}}));
    run_ready();
    EXPECT_EQ(tracking.calls(), 2);
    EXPECT_EQ(tracking.windows(), windows_of({{5, "editor"}, {8, "xterm"}}));
    EXPECT_FALSE(sway.closed());
}

TEST(SwayIpc, MessagesComingInPiecesOrTogetherAreReadWhole) {
    Connected connected;
    FakeSway& sway = connected.sway;
    const std::string bytes =
        frame(kSubscribe, R"({"success":true})") + frame(kGetTree, tree({{5, "editor"}}));
    // Cut inside the first header, inside the second header, in the
    // payload.
    const size_t cuts[] = {3, 40, 60, bytes.size()};
    size_t start = 0;
    for (size_t cut : cuts) {
        EXPECT_EQ(connected.tracking.calls(), 0);
        sway.send(bytes.substr(start, cut - start));
        run_ready();
        start = cut;
    }
    EXPECT_EQ(connected.tracking.calls(), 1);
    EXPECT_EQ(connected.tracking.windows(), windows_of({{5, "editor"}}));
    EXPECT_FALSE(sway.closed());
}

TEST(SwayIpc, WhatIsNotSwaysProtocolEndsTheConnectionAndAnotherReadsTheWindowsAgain) {
    struct Case {
        const char* what;
        std::string bytes;
        bool closes;
        int reports;
    };
    const std::string first = frame(kSubscribe, R"({"success":true})");
    std::string wrong_magic = frame(kGetTree, tree({}));
    wrong_magic[5] = 'X';
    const auto header_only = [](uint32_t length) {
        std::string bytes = "i3-ipc";
        bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
        bytes.append(reinterpret_cast<const char*>(&kGetTree), sizeof kGetTree);
        return bytes;
    };
    const Case cases[] = {
        {"another protocol's header", first + wrong_magic, true, 0},
        {"a message over 16 MiB", first + header_only((16u << 20) + 1), true, 0},
        {"a message of 16 MiB is waited for", first + header_only(16u << 20), false, 0},
        {"a tree that is not JSON", first + frame(kGetTree, "{\"nodes\":"), true, 0},
        {"a tree that is not an object", first + frame(kGetTree, "[]"), true, 0},
        {"a reply to a request never made", first + frame(7, R"({"human_readable":"1.7"})"), true,
         0},
        {"a second tree no one asked for",
         first + frame(kGetTree, tree({{5, "editor"}})) + frame(kGetTree, tree({})), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connected connected;
        const size_t descriptors = test::own_descriptors().size();
        connected.sway.send(c.bytes);
        run_ready();
        EXPECT_EQ(connected.sway.closed(), c.closes);
        EXPECT_EQ(connected.tracking.calls(), c.reports);
        if (!c.closes) {
            EXPECT_FALSE(connected.sway.accept_client()) << "connected again";
            EXPECT_FALSE(g_main_context_pending(nullptr));
            continue;
        }
        // It connects again, asks for the windows anew and reports them;
        // the socket it closed is not left open.
        ASSERT_TRUE(connected.reconnected());
        connected.sway.answer_start(tree({{9, "again"}}));
        run_ready();
        EXPECT_EQ(connected.tracking.calls(), c.reports + 1);
        EXPECT_EQ(connected.tracking.windows(), windows_of({{9, "again"}}));
        EXPECT_FALSE(connected.sway.closed());
        EXPECT_EQ(test::own_descriptors().size(), descriptors);
        // Nothing is left that would wake the loop.
        EXPECT_FALSE(g_main_context_pending(nullptr));
    }
}

TEST(SwayIpc, AConnectionThatEndsIsMadeAgainAndTheWindowsReadAgain) {
    Connected connected;
    FakeSway& sway = connected.sway;
    Tracking& tracking = connected.tracking;
    sway.answer_start(tree({{5, "editor"}}));
    run_ready();
    ASSERT_EQ(tracking.calls(), 1);
    const size_t descriptors = test::own_descriptors().size();
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        const int calls = tracking.calls();
        sway.hang_up();
        // Until the tracker is connected again, the last report stands.
        ASSERT_TRUE(connected.reconnected());
        EXPECT_EQ(tracking.calls(), calls);
        EXPECT_EQ(tracking.windows(), windows_of({{5, "editor"}}));
        // The same windows again are not reported again; other ones are.
        sway.answer_start(tree({{5, "editor"}}));
        run_ready();
        EXPECT_EQ(tracking.calls(), calls);
        sway.send(kWindowEvent, R"({"change":"new"})");
        ASSERT_TRUE(test::run_until([&] { return sway.next() == Message{kGetTree, ""}; }));
        sway.send(kGetTree, tree({{5, "editor"}, {6 + round, "foot"}}));
        run_ready();
        EXPECT_EQ(tracking.calls(), calls + 1);
        EXPECT_EQ(tracking.windows(), windows_of({{5, "editor"}, {6 + round, "foot"}}));
        // Until sway goes while one has gone.
        sway.send(kWindowEvent, R"({"change":"close"})");
        ASSERT_TRUE(test::run_until([&] { return sway.next() == Message{kGetTree, ""}; }));
        sway.send(kGetTree, tree({{5, "editor"}}));
        run_ready();
        EXPECT_EQ(tracking.calls(), calls + 2);
        // One socket closed for each one opened.
        EXPECT_EQ(test::own_descriptors().size(), descriptors);
        EXPECT_FALSE(g_main_context_pending(nullptr)) << "something still wakes the loop";
    }
}

TEST(SwayIpc, ConnectionsThatDoNotWorkAreTriedAgainLessAndLessOftenUpToTheLongestWait) {
    const SwayRetry retry{std::chrono::milliseconds(20), std::chrono::milliseconds(80)};
    Connected connected(retry);
    FakeSway& sway = connected.sway;
    const size_t descriptors = test::own_descriptors().size();
    // Each connection ends before the windows are read. Doubling without
    // bound, the 16th would come minutes after the first.
    std::vector<std::chrono::steady_clock::time_point> accepted{std::chrono::steady_clock::now()};
    sway.hang_up();
    ASSERT_TRUE(test::run_until([&] {
        if (sway.accept_client()) {
            accepted.push_back(std::chrono::steady_clock::now());
            sway.hang_up();
        }
        return accepted.size() == 16;
    }));
    // Each wait is at least as long as the one before, doubled, up to the
    // longest.
    auto wait = retry.first;
    for (size_t i = 1; i < accepted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(accepted[i] - accepted[i - 1], wait);
        wait = std::min(wait * 2, retry.longest);
    }
    // A connection that works is made as the others.
    ASSERT_TRUE(connected.reconnected());
    sway.answer_start(tree({{5, "editor"}}));
    run_ready();
    EXPECT_EQ(connected.tracking.windows(), windows_of({{5, "editor"}}));
    EXPECT_EQ(test::own_descriptors().size(), descriptors);
}

TEST(SwayIpc, TheWaitsGrowAfterConnectionsThatDidNotWorkAndStartAgainAfterOneThatDid) {
    using std::chrono::milliseconds;
    platform::wayland::SwayBackoff backoff({milliseconds(100), milliseconds(700)});
    struct Step {
        bool worked;
        milliseconds wait;
    };
    const Step steps[] = {
        {false, milliseconds(100)}, {false, milliseconds(200)}, {false, milliseconds(400)},
        {false, milliseconds(700)}, {false, milliseconds(700)}, {true, milliseconds(100)},
        {false, milliseconds(200)}, {true, milliseconds(100)},  {true, milliseconds(100)},
    };
    for (const Step& step : steps) EXPECT_EQ(backoff.after(step.worked), step.wait);
    // The waits the dock uses: from a quarter of a second to a minute.
    platform::wayland::SwayBackoff used(SwayRetry{});
    milliseconds wait{};
    for (int i = 0; i < 20; ++i) wait = used.after(false);
    EXPECT_EQ(used.after(true), milliseconds(250));
    EXPECT_EQ(wait, milliseconds(60'000));
}

TEST(SwayIpc, ATrackerDroppedWhileWaitingToConnectAgainDoesNot) {
    Connected connected;
    connected.sway.answer_start(tree({{5, "editor"}}));
    run_ready();
    connected.sway.hang_up();
    run_ready();
    const auto dropped = std::chrono::steady_clock::now();
    connected.tracking.stop();
    // Five times the first wait.
    ASSERT_TRUE(test::run_until(
        [&] { return std::chrono::steady_clock::now() - dropped > 5 * kQuickRetry.first; }));
    EXPECT_FALSE(connected.sway.accept_client()) << "connected after it was dropped";
    EXPECT_EQ(connected.tracking.calls(), 1);
    EXPECT_FALSE(g_main_context_pending(nullptr));
}

TEST(SwayIpc, TextThatIsNotUtf8IsReportedReplacedAndTheConnectionLasts) {
    Connected connected;
    FakeSway& sway = connected.sway;
    // An Xwayland window titled in Latin-1, another of a long class that
    // sway cut inside a character.
    const std::string views =
        R"({"type":"con","id":5,"pid":77,"name":"caf)"
        "\xE9"
        R"(","app_id":null,"window":4194305,"window_properties":{"title":"caf)"
        "\xE9"
        R"(","class":"Latin","instance":"latin"},"visible":true,)"
        R"("rect":{"x":0,"y":0,"width":100,"height":50},"nodes":[],"floating_nodes":[]},)"
        R"({"type":"con","id":6,"pid":78,"name":"long","app_id":null,"window":4194306,)"
        R"("window_properties":{"class":"Long)"
        "\xC3"
        R"(","instance":"long"},"visible":true,)"
        R"("rect":{"x":100,"y":0,"width":100,"height":50},"nodes":[],"floating_nodes":[]})";
    const std::string bad_tree =
        R"({"id":1,"type":"root","nodes":[{"id":2,"type":"output","nodes":[)"
        R"({"id":3,"type":"workspace","nodes":[)" +
        views + "]}]}]}";
    sway.answer_start(bad_tree);
    run_ready();
    const std::vector<Window> expected = {
        {.id = 5,
         .app_id = "Latin",
         .instance = "latin",
         .pid = 77,
         .area = PixelRect{0, 0, 100, 50},
         .on_current_desktop = true},
        {.id = 6,
         .app_id = "Long\uFFFD",
         .instance = "long",
         .pid = 78,
         .area = PixelRect{100, 0, 100, 50},
         .on_current_desktop = true},
    };
    EXPECT_EQ(connected.tracking.calls(), 1);
    EXPECT_EQ(connected.tracking.windows(), expected);
    EXPECT_FALSE(sway.closed());

    // Events of such windows are taken too, and later trees read.
    sway.send(kWindowEvent, "{\"change\":\"focus\",\"container\":{\"name\":\"caf\xE9\"}}");
    ASSERT_TRUE(test::run_until([&] { return sway.next() == Message{kGetTree, ""}; }));
    sway.send(kGetTree, tree({{5, "editor"}}));
    run_ready();
    EXPECT_EQ(connected.tracking.calls(), 2);
    EXPECT_EQ(connected.tracking.windows(), windows_of({{5, "editor"}}));
    EXPECT_FALSE(sway.closed());
    EXPECT_EQ(sway.accepted(), 1);
}

// A window event as sway sends it: the change, then the container.
std::string window_event(const std::string& change, const std::string& title) {
    return R"({"change":")" + change + R"(","container":{"id":5,"type":"con","name":")" + title +
           R"(","app_id":"editor","pid":77,"rect":{"x":0,"y":0,"width":100,"height":50},)" +
           R"("nodes":[],"floating_nodes":[]}})";
}

TEST(SwayIpc, NewTitlesAskForNothing) {
    Connected connected;
    FakeSway& sway = connected.sway;
    sway.answer_start(tree({{5, "editor"}}));
    run_ready();
    // A client retitling itself without pause, in Latin-1 too.
    for (int batch = 0; batch < 20; ++batch) {
        for (int i = 0; i < 50; ++i) {
            sway.send(kWindowEvent, window_event("title", "progress " + std::to_string(i) +
                                                              (i % 2 ? "\xE9" : "%")));
        }
        run_ready();
        EXPECT_EQ(sway.next(), std::nullopt) << "a request for a new title";
    }
    EXPECT_EQ(connected.tracking.calls(), 1);
    EXPECT_FALSE(sway.closed());
    // Any other change asks for the tree, whatever comes with it.
    for (const std::string& event :
         {window_event("move", "progress"), window_event("fullscreen_mode", "progress"),
          std::string(R"({"container":{},"change":"floating"})"), std::string("not JSON")}) {
        SCOPED_TRACE(event);
        sway.send(kWindowEvent, event);
        ASSERT_TRUE(test::run_until([&] { return sway.next() == Message{kGetTree, ""}; }));
        sway.send(kGetTree, tree({{5, "editor"}}));
        run_ready();
    }
    EXPECT_FALSE(sway.closed());
}

TEST(SwayIpc, AnEventRightAfterATreeAsksForTheNextOneAfterTheGap) {
    Connected connected;
    FakeSway& sway = connected.sway;
    const auto answered = std::chrono::steady_clock::now();
    sway.answer_start(tree({{5, "editor"}}));
    run_ready();
    sway.send(kWindowEvent, window_event("move", "editor"));
    run_ready();
    const auto asked = sway.next();
    // Where the machine was quick enough to tell: not yet.
    if (std::chrono::steady_clock::now() - answered < kSwayTreeGap) {
        EXPECT_EQ(asked, std::nullopt) << "asked within the gap";
    }
    // But it is asked for, and read.
    ASSERT_TRUE(test::run_until([&] { return asked || sway.next() == Message{kGetTree, ""}; }));
    sway.send(kGetTree, tree({{5, "editor"}, {6, "foot"}}));
    ASSERT_TRUE(test::run_until([&] {
        return connected.tracking.windows() == windows_of({{5, "editor"}, {6, "foot"}});
    }));
}

TEST(SwayIpc, AStormOfWindowEventsAsksForTheTreeAtMostOncePerGapAndReadsTheLast) {
    Connected connected;
    FakeSway& sway = connected.sway;
    std::string current = tree({{5, "editor"}});
    sway.answer_start(current);
    run_ready();
    // Events one after another, each tree asked for answered at once.
    int requests = 0;
    const auto answer = [&] {
        while (const auto message = sway.next()) {
            EXPECT_EQ(*message, (Message{kGetTree, ""}));
            ++requests;
            sway.send(kGetTree, current);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) {
        sway.send(kWindowEvent, window_event("move", "editor"));
        run_ready();
        answer();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LE(requests, 1 + elapsed / kSwayTreeGap) << "over " << elapsed / 1ms << " ms";
    // The last change is read.
    current = tree({{6, "foot"}});
    sway.send(kWindowEvent, window_event("close", "editor"));
    ASSERT_TRUE(test::run_until([&] {
        answer();
        return connected.tracking.windows() == windows_of({{6, "foot"}});
    }));
    EXPECT_FALSE(sway.closed());
}

// --- A real sway ---

// Runs a command of sway's through swaymsg; whether sway did it.
bool swaymsg(const e2e::Sway& sway, const std::string& command) {
    test::TempTree dir;
    const auto outcome =
        e2e::run_to_end({"swaymsg", "-s", sway.ipc_socket(), command}, {}, dir.path(), 30s);
    return outcome.status == 0;
}

// The container of the given id in a layout tree, searched depth first.
JsonObject* find_container(JsonObject* container, int64_t id) {
    if (json_object_has_member(container, "id") &&
        json_object_get_int_member(container, "id") == id) {
        return container;
    }
    for (const char* list : {"nodes", "floating_nodes"}) {
        if (!json_object_has_member(container, list)) continue;
        JsonArray* children = json_object_get_array_member(container, list);
        for (guint i = 0; i < json_array_get_length(children); ++i) {
            if (JsonObject* found =
                    find_container(json_array_get_object_element(children, i), id)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Where sway says the container is now, asked through swaymsg: its "rect"
// and the title bar above it, of the height of its "deco_rect".
std::optional<ui::PixelRect> area_in_tree(const e2e::Sway& sway, uint64_t id) {
    test::TempTree dir;
    const auto outcome = e2e::run_to_end(
        {"swaymsg", "-s", sway.ipc_socket(), "-r", "-t", "get_tree"}, {}, dir.path(), 30s);
    if (outcome.status != 0) return std::nullopt;
    const std::unique_ptr<JsonParser, decltype(&g_object_unref)> parser(json_parser_new(),
                                                                        g_object_unref);
    if (!json_parser_load_from_data(parser.get(), outcome.out.data(),
                                    static_cast<gssize>(outcome.out.size()), nullptr)) {
        return std::nullopt;
    }
    JsonObject* container = find_container(json_node_get_object(json_parser_get_root(parser.get())),
                                           static_cast<int64_t>(id));
    if (!container) return std::nullopt;
    JsonObject* rect = json_object_get_object_member(container, "rect");
    const auto bar = static_cast<int>(json_object_get_int_member(
        json_object_get_object_member(container, "deco_rect"), "height"));
    return ui::PixelRect{static_cast<int>(json_object_get_int_member(rect, "x")),
                         static_cast<int>(json_object_get_int_member(rect, "y")) - bar,
                         static_cast<int>(json_object_get_int_member(rect, "width")),
                         static_cast<int>(json_object_get_int_member(rect, "height")) + bar};
}

// app_window running on sway, killed at the end of the test.
class App {
  public:
    App(const e2e::Sway& sway, const std::string& name) {
        process_ = e2e::spawn({APP_WINDOW_PATH, name}, sway.client_environment(),
                              log_.path("app_window.log"));
    }
    ~App() { process_.kill_now(); }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    int pid() const { return process_.pid; }
    void close() { process_.kill_now(); }

  private:
    test::TempTree log_;
    e2e::Process process_;
};

// The area of the app's only reported window, if it has one.
std::optional<ui::PixelRect> area_of(const Tracking& tracking, const std::string& app_id) {
    const auto windows = tracking.of(app_id);
    return windows.size() == 1 ? windows[0].area : std::nullopt;
}

TEST(LiveSway, WindowsComeWithTheAreasSwayGivesThemAndGoWhenClosed) {
    e2e::Sway sway(1280, 720);
    Tracking tracking(sway.ipc_socket());
    ASSERT_TRUE(tracking.started());
    ASSERT_TRUE(test::run_until([&] { return tracking.calls() > 0; }));
    EXPECT_TRUE(tracking.windows().empty());

    // One window fills the output.
    App one(sway, "quorvel.test.one");
    ASSERT_TRUE(test::run_until([&] {
        return area_of(tracking, "quorvel.test.one") == ui::PixelRect{0, 0, 1280, 720};
    }));
    const Window first = tracking.of("quorvel.test.one")[0];
    EXPECT_EQ(first.area, area_in_tree(sway, first.id));
    EXPECT_EQ(first.pid, one.pid());
    EXPECT_TRUE(first.on_current_desktop);
    EXPECT_FALSE(first.fullscreen);
    EXPECT_FALSE(first.minimised);
    EXPECT_TRUE(first.listed);
    EXPECT_EQ(first.instance, "");

    // A second one takes the right half.
    App two(sway, "quorvel.test.two");
    ASSERT_TRUE(test::run_until([&] {
        const auto left = area_of(tracking, "quorvel.test.one");
        const auto right = area_of(tracking, "quorvel.test.two");
        return left && right && left->x == 0 && right->x == left->width &&
               left->width + right->width == 1280;
    }));
    for (const Window& window : tracking.windows()) {
        SCOPED_TRACE(window.app_id);
        EXPECT_EQ(window.area, area_in_tree(sway, window.id));
    }
    EXPECT_TRUE(test::run_until([&] {
        const auto right = tracking.of("quorvel.test.two");
        return right.size() == 1 && right[0].active;
    })) << "the window opened last has the focus";

    // Closed, it goes, and the first fills the width again.
    two.close();
    ASSERT_TRUE(test::run_until([&] {
        const auto area = area_of(tracking, "quorvel.test.one");
        return tracking.of("quorvel.test.two").empty() && area && area->width == 1280;
    }));
    EXPECT_EQ(tracking.windows().size(), 1u);
}

TEST(LiveSway, FullscreenAndWorkspaceSwitchesAreReported) {
    e2e::Sway sway(1280, 720);
    Tracking tracking(sway.ipc_socket());
    ASSERT_TRUE(tracking.started());
    App one(sway, "quorvel.test.one");
    App two(sway, "quorvel.test.two");
    ASSERT_TRUE(test::run_until([&] {
        return tracking.of("quorvel.test.one").size() == 1 &&
               tracking.of("quorvel.test.two").size() == 1;
    }));
    const uint64_t id = tracking.of("quorvel.test.one")[0].id;

    ASSERT_TRUE(swaymsg(sway, "[con_id=" + std::to_string(id) + "] fullscreen enable"));
    ASSERT_TRUE(test::run_until([&] {
        const auto windows = tracking.of("quorvel.test.one");
        return windows.size() == 1 && windows[0].fullscreen &&
               windows[0].area == ui::PixelRect{0, 0, 1280, 720};
    }));
    EXPECT_FALSE(tracking.of("quorvel.test.two").at(0).fullscreen);
    EXPECT_EQ(area_in_tree(sway, id), (ui::PixelRect{0, 0, 1280, 720}));
    ASSERT_TRUE(swaymsg(sway, "[con_id=" + std::to_string(id) + "] fullscreen disable"));
    ASSERT_TRUE(test::run_until([&] {
        const auto windows = tracking.of("quorvel.test.one");
        return windows.size() == 1 && !windows[0].fullscreen;
    }));

    // Away from workspace 1, its windows are not shown; a window on the new
    // one is.
    ASSERT_TRUE(swaymsg(sway, "workspace 2"));
    ASSERT_TRUE(test::run_until([&] {
        return std::ranges::none_of(tracking.windows(),
                                    [](const Window& w) { return w.on_current_desktop; });
    }));
    App three(sway, "quorvel.test.three");
    ASSERT_TRUE(test::run_until([&] {
        const auto windows = tracking.of("quorvel.test.three");
        return windows.size() == 1 && windows[0].on_current_desktop;
    }));
    EXPECT_FALSE(tracking.of("quorvel.test.one").at(0).on_current_desktop);

    // And back.
    ASSERT_TRUE(swaymsg(sway, "workspace 1"));
    ASSERT_TRUE(test::run_until([&] {
        const auto one_now = tracking.of("quorvel.test.one");
        const auto three_now = tracking.of("quorvel.test.three");
        return one_now.size() == 1 && one_now[0].on_current_desktop && three_now.size() == 1 &&
               !three_now[0].on_current_desktop;
    }));
}

TEST(LiveSway, ASwayThatExitsLeavesTheLoopQuiet) {
    e2e::Sway sway(1280, 720);
    Tracking tracking(sway.ipc_socket());
    ASSERT_TRUE(tracking.started());
    ASSERT_EQ(tracking.opened().size(), 1u);
    ASSERT_TRUE(test::run_until([&] { return tracking.calls() > 0; }));
    const int fd = tracking.opened()[0];

    swaymsg(sway, "exit");
    ASSERT_TRUE(test::run_until([&] { return fcntl(fd, F_GETFD) == -1; }))
        << "the tracker's socket stays open";
    run_ready();
    EXPECT_FALSE(g_main_context_pending(nullptr)) << "something still wakes the loop";
}

// Between a tracker and a real sway, on a thread of its own: passes on what
// each says to the other, and counts the trees asked for and the window
// and workspace events sway sent, those of new titles apart.
class Relay {
  public:
    explicit Relay(const std::string& sway) : sway_(sway) {
        listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = address_of(path());
        if (bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listening_, 1) != 0 || pipe2(stop_, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot relay on " + path());
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Relay() {
        (void)!write(stop_[1], "x", 1);
        thread_.join();
        for (int fd : {listening_, stop_[0], stop_[1]}) close(fd);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::string path() const { return dir_.path("relay.sock"); }
    int trees_asked() const { return trees_asked_; }
    int title_events() const { return title_events_; }
    int other_events() const { return other_events_; }

  private:
    static sockaddr_un address_of(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    // Whether the fd is readable before the relay is stopped.
    bool wait_readable(int fd) const {
        pollfd fds[] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        return poll(fds, 2, -1) > 0 && fds[1].revents == 0;
    }

    void run() {
        if (!wait_readable(listening_)) return;
        const int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        const int sway = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = address_of(sway_);
        if (connect(sway, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            std::string from_client, from_sway;
            pollfd fds[] = {{client, POLLIN, 0}, {sway, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            while (poll(fds, 3, -1) > 0 && fds[2].revents == 0) {
                if (!pass(client, sway, fds[0].revents, from_client) ||
                    !pass(sway, client, fds[1].revents, from_sway)) {
                    break;
                }
                count(from_client, [&](uint32_t type, const std::string&) {
                    if (type == kGetTree) ++trees_asked_;
                });
                count(from_sway, [&](uint32_t type, const std::string& payload) {
                    if (type == kWorkspaceEvent) ++other_events_;
                    if (type != kWindowEvent) return;
                    ++(change_of(payload) == "title" ? title_events_ : other_events_);
                });
            }
        }
        close(sway);
        close(client);
    }

    // Passes on what has come; false at the end of either.
    static bool pass(int from, int to, short revents, std::string& seen) {
        if (revents == 0) return true;
        char buffer[65536];
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, static_cast<size_t>(got));
        return ::send(to, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) == got;
    }

    // Takes each whole message seen.
    template <typename Take>
    static void count(std::string& seen, Take take) {
        while (seen.size() >= 14) {
            uint32_t length = 0;
            uint32_t type = 0;
            std::memcpy(&length, seen.data() + 6, sizeof length);
            std::memcpy(&type, seen.data() + 10, sizeof type);
            if (seen.size() < 14 + length) return;
            take(type, seen.substr(14, length));
            seen.erase(0, 14 + length);
        }
    }

    // An event's change, read by json-glib.
    static std::string change_of(const std::string& payload) {
        const std::unique_ptr<JsonParser, decltype(&g_object_unref)> parser(json_parser_new(),
                                                                            g_object_unref);
        if (!json_parser_load_from_data(parser.get(), payload.data(),
                                        static_cast<gssize>(payload.size()), nullptr)) {
            return {};
        }
        JsonNode* root = json_parser_get_root(parser.get());
        if (!root || !JSON_NODE_HOLDS_OBJECT(root)) return {};
        return json_object_get_string_member_with_default(json_node_get_object(root), "change", "");
    }

    test::TempTree dir_;
    std::string sway_;
    int listening_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> trees_asked_ = 0;
    std::atomic<int> title_events_ = 0;
    std::atomic<int> other_events_ = 0;
    std::thread thread_;
};

TEST(LiveSway, NewTitlesHaveNoTreeAskedFor) {
    e2e::Sway sway(1280, 720);
    Relay relay(sway.ipc_socket());
    Tracking tracking(relay.path());
    ASSERT_TRUE(tracking.started());
    App app(sway, "quorvel.test.storm");
    ASSERT_TRUE(test::run_until([&] { return tracking.of("quorvel.test.storm").size() == 1; }));
    // Titles changed by sway, one command at a time, each event taken by
    // the tracker before the next, so that they are not taken together.
    for (int i = 0; i < 30; ++i) {
        const int before = relay.title_events();
        ASSERT_TRUE(swaymsg(
            sway, "[app_id=quorvel.test.storm] title_format \"%title " + std::to_string(i) + "\""));
        ASSERT_TRUE(test::run_until([&] { return relay.title_events() > before; }));
        run_ready();
    }
    // Then by the client, many times over, before it closes its window.
    ASSERT_EQ(kill(app.pid(), SIGUSR1), 0);
    ASSERT_TRUE(test::run_until([&] { return tracking.of("quorvel.test.storm").empty(); }));
    EXPECT_GE(relay.title_events(), 50);
    // The first tree, then at most one for each other event.
    EXPECT_LE(relay.trees_asked(), 1 + relay.other_events())
        << relay.title_events() << " new titles";
}

// --- The platform's choice, in a program of its own ---

// The last whole report of area_probe's output: its window lines.
std::optional<std::vector<std::string>> last_report(const std::string& output) {
    std::optional<std::vector<std::string>> last;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line == "report") {
            lines.clear();
        } else if (line == "end") {
            last = lines;
        } else {
            lines.push_back(line);
        }
    }
    return last;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SwayAreaProbe, OnSwayTheDockLearnsWhereWindowsAre) {
    e2e::Sway sway(1280, 720);
    test::TempTree dir;
    App app(sway, "quorvel.test.probe");
    auto environment = sway.client_environment();
    environment["SWAYSOCK"] = sway.ipc_socket();
    e2e::Process probe =
        e2e::spawn({AREA_PROBE_PATH}, environment, dir.path("probe.err"), dir.path("probe.out"));
    std::string expected;
    const bool shown = e2e::wait_for(
        [&] {
            const auto report = last_report(read_file(dir.path("probe.out")));
            if (!report || report->size() != 1) return false;
            // "window ID quorvel.test.probe pid=PID area=..."
            std::istringstream words(report->at(0));
            std::string word, id, app_id, pid, area;
            words >> word >> id >> app_id >> pid >> area;
            if (app_id != "quorvel.test.probe" || area == "area=-") return false;
            const auto rect = area_in_tree(sway, std::stoull(id));
            if (!rect) return false;
            expected = "window " + id + " quorvel.test.probe pid=" + std::to_string(app.pid()) +
                       " area=" + std::to_string(rect->x) + "," + std::to_string(rect->y) + "," +
                       std::to_string(rect->width) + "," + std::to_string(rect->height) +
                       " fullscreen=0 shown=1";
            return report->at(0).starts_with(expected);
        },
        60s);
    EXPECT_TRUE(shown) << read_file(dir.path("probe.out")) << "expected: " << expected;
    EXPECT_TRUE(probe.running());
    probe.kill_now();
    EXPECT_EQ(probe.stderr_text(), "");
}

TEST(SwayAreaProbe, ElsewhereItLearnsNothing) {
    e2e::Sway sway(1280, 720);
    e2e::XSession x(640, 480);
    test::TempTree dir;
    struct Case {
        const char* what;
        std::map<std::string, std::optional<std::string>> environment;
    };
    auto wayland_without_socket = sway.client_environment();
    wayland_without_socket["SWAYSOCK"] = std::nullopt;
    const Case cases[] = {
        {"Wayland without sway's socket", wayland_without_socket},
        {"X11, even with sway's socket",
         {{"DISPLAY", x.display_name()},
          {"GDK_BACKEND", "x11"},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"SWAYSOCK", sway.ipc_socket()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = e2e::run_to_end({AREA_PROBE_PATH}, c.environment, dir.path(), 30s);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, "no tracker\n");
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
