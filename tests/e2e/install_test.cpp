// The installed program: what `make install` puts under a DESTDIR and what
// the Debian package holds, checked with the tools a distribution uses, and
// the packaged dock run on a test X server.

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <variant>

#include "config/config.hpp"
#include "dock_run.hpp"
#include "proc.hpp"
#include "temp_tree.hpp"
#include "x_session.hpp"

namespace {

namespace fs = std::filesystem;

using e2e::Outcome;

Outcome run(const test::TempTree& tree, const std::vector<std::string>& argv,
            const std::map<std::string, std::optional<std::string>>& env = {}) {
    return e2e::run_to_end(argv, env, tree.path(), std::chrono::seconds(120));
}

// Every file below root, as paths relative to it.
std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root));
    }
    return files;
}

const std::set<std::string> kInstalled = {
    "bin/quorvel",
    "share/applications/quorvel.desktop",
    "share/man/man1/quorvel.1.gz",
    "lib/systemd/user/quorvel.service",
    "share/doc/quorvel/dock.toml",
    "share/doc/quorvel/copyright",
    "share/doc/quorvel/changelog.gz",
};

std::set<std::string> under(const std::string& prefix) {
    std::set<std::string> files;
    for (const std::string& file : kInstalled) files.insert(prefix + "/" + file);
    return files;
}

// The installed files as a desktop and its tools see them.
void check_installed_tree(const test::TempTree& tree, const fs::path& prefix_root,
                          const std::string& prefix) {
    const fs::path program = prefix_root / "bin/quorvel";
    EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
    EXPECT_EQ(run(tree, {program, "--version"}).out, "quorvel " QUORVEL_VERSION "\n");

    const Outcome validate =
        run(tree, {"desktop-file-validate", prefix_root / "share/applications/quorvel.desktop"});
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.out + validate.err, "");

    const Outcome man =
        run(tree,
            {"man", "--warnings", "-E", "UTF-8", "-l", prefix_root / "share/man/man1/quorvel.1.gz"},
            {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", std::nullopt}});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.err, "") << "the man page renders with warnings";
    for (const char* text : {"QUORVEL(1)", "quorvel " QUORVEL_VERSION, "max_scale", "SIGTERM",
                             "already running on this display"}) {
        EXPECT_NE(man.out.find(text), std::string::npos) << text;
    }

    const std::string unit = test::read_file(prefix_root / "lib/systemd/user/quorvel.service");
    EXPECT_NE(unit.find("\nExecStart=" + prefix + "/bin/quorvel\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nPartOf=graphical-session.target\n"), std::string::npos);
    EXPECT_NE(unit.find("\nAfter=graphical-session.target\n"), std::string::npos);
    EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos);
    // systemctl --user reload quorvel reads the configuration again; a start
    // that fails for want of a display is tried again within the start limit.
    EXPECT_NE(unit.find("\nExecReload=/bin/kill -HUP $MAINPID\n"), std::string::npos);
    EXPECT_NE(unit.find("\nRestartSec=3\n"), std::string::npos);

    const auto example =
        config::parse_config(test::read_file(prefix_root / "share/doc/quorvel/dock.toml"));
    ASSERT_TRUE(std::holds_alternative<config::Config>(example));
    EXPECT_FALSE(std::get<config::Config>(example).app.empty());
}

// `make install` is CMake's install: prefix and DESTDIR honoured, and the
// unit names the program where the prefix puts it.
TEST(Install, DestdirHoldsOnlyTheProduct) {
    for (const std::string prefix : {"/usr", "/opt/quorvel"}) {
        test::TempTree tree;
        const fs::path stage = tree.path("stage");
        const Outcome install = run(tree, {"cmake", "--install", BUILD_DIR, "--prefix", prefix},
                                    {{"DESTDIR", stage.string()}});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        EXPECT_EQ(files_below(stage), under(prefix.substr(1)));
        check_installed_tree(tree, stage / prefix.substr(1), prefix);
    }
}

std::string command_output(const test::TempTree& tree, const std::vector<std::string>& argv) {
    const Outcome outcome = run(tree, argv);
    EXPECT_EQ(outcome.status, 0) << argv[0] << ": " << outcome.err;
    std::string out = outcome.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Package, BuiltUnpackedAndRun) {
    test::TempTree tree;
    const Outcome pack =
        run(tree, {"cpack", "-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake",
                   "-B", tree.path("out")});
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    const std::string arch = command_output(tree, {"dpkg", "--print-architecture"});
    const fs::path deb = tree.path("out/quorvel_" QUORVEL_VERSION "_" + arch + ".deb");
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    EXPECT_EQ(command_output(tree, {"dpkg-deb", "-f", deb, "Package"}), "quorvel");
    EXPECT_EQ(command_output(tree, {"dpkg-deb", "-f", deb, "Version"}), QUORVEL_VERSION);
    EXPECT_EQ(command_output(tree, {"dpkg-deb", "-f", deb, "Architecture"}), arch);
    // The libraries the binary links, found by dpkg-shlibdeps, and what the
    // dock runs and loads.
    const std::string depends = command_output(tree, {"dpkg-deb", "-f", deb, "Depends"});
    for (const char* package : {"libc6 ", "libgtk-3-0 ", "libgtk-layer-shell0 ", "libcairo2 ",
                                "libglib2.0-0 ", "x11-xserver-utils", "librsvg2-common"}) {
        EXPECT_NE((depends + " ").find(package), std::string::npos) << package << " in " << depends;
    }

    // What Debian's checker says at error and warning level: nothing.
    const Outcome lintian = run(tree, {"lintian", "--pedantic", deb});
    for (const std::string level : {"E: ", "W: "}) {
        EXPECT_EQ(lintian.out.find(level), std::string::npos) << lintian.out;
    }
    EXPECT_NE(lintian.status, std::nullopt) << "lintian did not finish";

    const fs::path root = tree.path("root");
    ASSERT_EQ(run(tree, {"dpkg-deb", "-x", deb, root}).status, 0);
    EXPECT_EQ(files_below(root), under("usr"));
    check_installed_tree(tree, root / "usr", "/usr");

    // The packaged dock on a real X server.
    e2e::XSession x(1280, 800);
    test::TempTree icons;
    e2e::DockRun dock(e2e::items_toml(icons.path(), {{"A", "a", 0xFF0000}}),
                      root / "usr/bin/quorvel");
    const Window window = dock.start_and_wait(x);
    EXPECT_EQ(x.geometry(window).y + x.geometry(window).height, 800);
    EXPECT_EQ(dock.stderr_text(), "");
}

}  // namespace
