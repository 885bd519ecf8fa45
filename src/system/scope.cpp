#include "system/scope.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace sys {

namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";
// How long a request may take, from the call to the scope's job ending. The
// call itself is given twice as long, so that a late answer ends as any other.
constexpr int kAnswerMs = 1000;

bool kept_as_is(char c, bool first) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || c == ':' || c == '_' || (c == '.' && !first);
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// A remote error's text without the D-Bus error name GDBus puts before it.
std::string error_text(GError* error) {
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return error->message;
}

}  // namespace

std::string systemd_escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kept_as_is(c, i == 0)) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        }
    }
    return out;
}

std::string scope_name(std::string_view app_id, pid_t pid) {
    const std::string prefix = "app-quorvel-";
    const std::string suffix = "-" + std::to_string(pid) + ".scope";
    std::string escaped = systemd_escape(app_id);
    const size_t room = kUnitNameMax - prefix.size() - suffix.size();
    if (escaped.size() > room) {
        // Cut at the last whole character: an escape is four long and starts
        // with a backslash.
        size_t end = room;
        const size_t backslash = escaped.rfind('\\', end - 1);
        if (backslash != std::string::npos && backslash + 4 > end) end = backslash;
        escaped.resize(end);
    }
    return prefix + escaped + suffix;
}

std::optional<std::string> session_bus_address(const char* bus_address, const char* runtime_dir) {
    if (bus_address && *bus_address) return std::string(bus_address);
    if (!runtime_dir || runtime_dir[0] != '/') return std::nullopt;
    const std::string socket = std::string(runtime_dir) + "/bus";
    struct stat info;
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    // The path needs no escaping when it is plain; GIO parses the address.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

std::optional<std::string> session_bus_address() {
    return session_bus_address(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                               std::getenv("XDG_RUNTIME_DIR"));
}

struct SystemdScopes::State {
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    guint name_watch = 0;
    guint job_removed = 0;
    // Whether a user manager owns its name on the bus; unknown until the
    // connection is made and the name looked up.
    enum class Manager { unknown, present, absent } manager = Manager::absent;

    struct Request {
        Done done;
        std::string unit;
        pid_t pid = 0;
        std::string description;
        bool sent = false;
        guint timeout = 0;
    };
    std::map<uint64_t, Request> requests;
    uint64_t next_id = 0;

    // Ends a request; done runs after it left the list, so it may ask again.
    void finish(uint64_t id, const std::optional<std::string>& error) {
        const auto found = requests.find(id);
        if (found == requests.end()) return;
        Request request = std::move(found->second);
        requests.erase(found);
        if (request.timeout) g_source_remove(request.timeout);
        request.done(error);
    }

    // Asks for the scopes of the requests not sent yet.
    void send_waiting();
    // No user manager: the requests not sent yet end without a scope and
    // without a word, as launches do without one.
    void release_waiting() {
        std::vector<uint64_t> waiting;
        for (const auto& [id, request] : requests) {
            if (!request.sent) waiting.push_back(id);
        }
        for (uint64_t id : waiting) finish(id, std::nullopt);
    }

    void subscribe() {
        // The manager sends job signals only to clients that asked for them.
        g_dbus_connection_call(connection, kSystemd, kManagerPath, kManager, "Subscribe", nullptr,
                               nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerMs, cancellable,
                               nullptr, nullptr);
    }
};

namespace {

using State = SystemdScopes::State;

// What an answer needs to find its request; the state may be gone by then,
// which the cancelled call says.
struct Call {
    State* state;
    uint64_t id;
};

void on_name_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.manager = State::Manager::present;
    state.subscribe();
    state.send_waiting();
}

void on_name_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto& state = *static_cast<State*>(data);
    state.manager = State::Manager::absent;
    state.release_waiting();
}

void on_job_removed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* parameters, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uoss)"))) return;
    // Told apart by the unit, which is in the call itself: the job's path
    // comes with the answer, and nothing says the answer comes first.
    const gchar* unit = nullptr;
    const gchar* result = nullptr;
    g_variant_get(parameters, "(u&o&s&s)", nullptr, nullptr, &unit, &result);
    for (const auto& [id, request] : state.requests) {
        if (request.unit != unit) continue;
        const std::string outcome = result;
        state.finish(id, outcome == "done"
                             ? std::nullopt
                             : std::optional<std::string>("its job ended with " + outcome));
        return;
    }
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    GError* raw = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &raw);
    const ErrorPtr error(raw);
    // Cancelled: the state is gone. Any other failure leaves the dock
    // without scopes, as without a bus.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto& state = *static_cast<State*>(data);
    if (!connection) {
        state.manager = State::Manager::absent;
        state.release_waiting();
        return;
    }
    state.connection = connection;
    state.job_removed = g_dbus_connection_signal_subscribe(
        connection, kSystemd, kManager, "JobRemoved", kManagerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_job_removed, &state, nullptr);
    state.name_watch =
        g_bus_watch_name_on_connection(connection, kSystemd, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_name_appeared, on_name_vanished, &state, nullptr);
}

void on_scope_started(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Call> call(static_cast<Call*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    const ErrorPtr error(raw);
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    // Answered: the scope exists once its job has ended.
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    call->state->finish(call->id, error_text(error.get()));
}

gboolean on_timeout(gpointer data) {
    const auto* call = static_cast<Call*>(data);
    auto found = call->state->requests.find(call->id);
    if (found != call->state->requests.end()) {
        found->second.timeout = 0;  // this source ends now
        call->state->finish(call->id, "no answer within a second");
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

SystemdScopes::SystemdScopes(const std::optional<std::string>& address)
    : state_(std::make_unique<State>()) {
    if (!address) return;
    state_->manager = State::Manager::unknown;
    g_dbus_connection_new_for_address(
        address->c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, state_->cancellable, on_connected, state_.get());
}

SystemdScopes::~SystemdScopes() {
    State& state = *state_;
    g_cancellable_cancel(state.cancellable);
    // What is still waiting is let go: the processes run unscoped.
    for (const auto& [id, request] : state.requests) {
        if (request.timeout) g_source_remove(request.timeout);
    }
    state.requests.clear();
    if (state.name_watch) g_bus_unwatch_name(state.name_watch);
    if (state.connection) {
        if (state.job_removed)
            g_dbus_connection_signal_unsubscribe(state.connection, state.job_removed);
        g_object_unref(state.connection);
    }
    g_object_unref(state.cancellable);
}

bool SystemdScopes::holds_launches() const {
    return state_->manager != State::Manager::absent;
}

size_t SystemdScopes::pending() const {
    return state_->requests.size();
}

void SystemdScopes::start_scope(const std::string& name, pid_t pid, const std::string& description,
                                Done done) {
    State& state = *state_;
    if (state.manager == State::Manager::absent) {
        done(std::nullopt);
        return;
    }
    const uint64_t id = state.next_id++;
    State::Request& request = state.requests[id];
    request.done = std::move(done);
    request.unit = name;
    request.pid = pid;
    request.description = description;
    request.timeout =
        g_timeout_add_full(G_PRIORITY_DEFAULT, kAnswerMs, on_timeout, new Call{&state, id},
                           [](gpointer data) { delete static_cast<Call*>(data); });
    if (state.manager == State::Manager::present) state.send_waiting();
}

void State::send_waiting() {
    for (auto& [id, request] : requests) {
        if (request.sent) continue;
        request.sent = true;
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a(sv)"));
        g_variant_builder_add(&properties, "(sv)", "Description",
                              g_variant_new_string(request.description.c_str()));
        const auto process = static_cast<guint32>(request.pid);
        g_variant_builder_add(
            &properties, "(sv)", "PIDs",
            g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, &process, 1, sizeof process));
        // A scope whose processes failed is unloaded too, not kept as failed.
        g_variant_builder_add(&properties, "(sv)", "CollectMode",
                              g_variant_new_string("inactive-or-failed"));
        GVariantBuilder auxiliary;
        g_variant_builder_init(&auxiliary, G_VARIANT_TYPE("a(sa(sv))"));
        GVariant* parameters = g_variant_new("(ssa(sv)a(sa(sv)))", request.unit.c_str(), "fail",
                                             &properties, &auxiliary);
        g_dbus_connection_call(connection, kSystemd, kManagerPath, kManager, "StartTransientUnit",
                               parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               2 * kAnswerMs, cancellable, on_scope_started, new Call{this, id});
    }
}

}  // namespace sys
