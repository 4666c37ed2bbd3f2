// The Debian package on the real machine. The ctest fixture
// deb_package_build builds it from this tree (scripts/build-deb.sh, which
// also holds it to lintian); here it is compared with what `cmake --install`
// installs, installed with apt-get as a user installs it, its programs run
// from the PATH with their helper commands and songs found in the package's
// folders, and removed again without a trace. Installing changes the machine,
// so that part runs only as root with apt-get, and never where a tunedeck
// package is installed already.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "tests/e2e/e2e_support.h"
#include "tests/window/x_session.h"

namespace tunedeck::package {
namespace {

namespace fs = std::filesystem;
using e2e::kPatience;
using pty::LaunchOptions;
using pty::PtySession;

constexpr std::array<std::string_view, 3> kPrograms{"tunedeck", "tunerun", "crtmode"};

// What bash does when a program's arguments are first completed: loads its
// completion from where bash-completion looks; then shows which it is.
std::string loadCompletion(const std::string& program) {
  return "bash -c '. /usr/share/bash-completion/bash_completion; _completion_loader " + program + "; complete -p " +
         program + "'";
}

// The completion function of each program.
constexpr std::array<std::pair<const char*, const char*>, 3> kCompletions{
    {{"tunedeck", "_tunedeck"}, {"tunerun", "_tunerun"}, {"crtmode", "_tunedeck"}}};

struct CommandResult {
  int status = -1;     // the exit status, -1 when the command did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs a command line through sh, as a user types it.
CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string lastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const auto start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// The package scripts/build-deb.sh left in the build tree; empty when none.
fs::path builtPackage() {
  const fs::path folder = TUNEDECK_DEB_FOLDER;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("tunedeck_") && name.ends_with(".deb")) return entry.path();
  }
  return {};
}

// The files (not folders) a package holds, as absolute paths.
std::set<std::string> packageFiles(const fs::path& deb) {
  std::set<std::string> files;
  std::istringstream listing(run("dpkg-deb --fsys-tarfile " + quoted(deb) + " | tar -t").output);
  for (std::string line; std::getline(listing, line);) {
    if (line.starts_with("./") && !line.ends_with("/")) files.insert(line.substr(1));
  }
  return files;
}

// The files under a folder, as absolute paths below it.
std::set<std::string> installedFiles(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert("/" + entry.path().lexically_relative(root).string());
  }
  return files;
}

// The version the package's changelog gives it.
std::string packageVersion() {
  const fs::path changelog = fs::path(TUNEDECK_SOURCE_DIR) / "debian/changelog";
  return lastLine(run("dpkg-parsechangelog -S Version -l " + quoted(changelog)).output);
}

bool packageInstalled() {
  return run("dpkg-query -W -f='${Status}' tunedeck").output.find("install ok installed") != std::string::npos;
}

class DebPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    deb_ = builtPackage();
    if (deb_.empty()) {
      GTEST_SKIP() << "no package in " << TUNEDECK_DEB_FOLDER << ": deb_package_build did not build one";
    }
    folder_ = fs::temp_directory_path() / ("deb_package_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  fs::path deb_;
  fs::path folder_;  // an empty working folder: songs come from the package or nowhere
};

TEST_F(DebPackage, HoldsWhatCmakeInstallInstalls) {
  const fs::path root = folder_ / "root";
  const CommandResult install =
      run("DESTDIR=" + quoted(root) + " cmake --install " + quoted(TUNEDECK_BUILD_DIR) + " --prefix /usr");
  ASSERT_EQ(install.status, 0) << install.output;

  std::set<std::string> expected = installedFiles(root);
  // The package adds its own papers, the README among them, and dh_compress packs the manual pages.
  expected.insert({"/usr/share/doc/tunedeck/changelog.gz", "/usr/share/doc/tunedeck/copyright",
                   "/usr/share/doc/tunedeck/README.md.gz"});
  std::set<std::string> packed;
  for (const std::string& file : expected) {
    packed.insert(file.starts_with("/usr/share/man/") && !file.ends_with(".gz") ? file + ".gz" : file);
  }
  EXPECT_EQ(packageFiles(deb_), packed);
}

class InstalledDebPackage : public DebPackage {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "installing a package into the machine needs root";
    if (run("command -v apt-get").status != 0) GTEST_SKIP() << "no apt-get on this machine";
    if (packageInstalled()) GTEST_SKIP() << "a tunedeck package is installed here already; this test would remove it";
    // Programs of another installation would be found in place of the package's.
    for (const std::string_view program : kPrograms) {
      const CommandResult found = run("command -v " + std::string(program));
      if (found.status == 0) GTEST_SKIP() << program << " is on the PATH already: " << found.output;
    }
    DebPackage::SetUp();
  }
  void TearDown() override {
    // A failed step must not leave the package behind on the machine.
    if (installedHere_ && packageInstalled()) run("dpkg --purge tunedeck");
    DebPackage::TearDown();
  }

  CommandResult aptGet(const std::string& arguments) {
    installedHere_ = true;
    return run("DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 " + arguments);
  }

  LaunchOptions installed(std::string_view program, std::vector<std::string> arguments) const {
    LaunchOptions options;
    options.program = fs::path("/usr/bin") / program;
    options.arguments = std::move(arguments);
    options.workingFolder = folder_;
    return options;
  }

  // As a desktop menu starts it, without a terminal: the window opens, with
  // the user's songs folder made, and closing it ends the program.
  void startFromTheDesktopMenu(const std::string& launcher) const {
    const xtest::XServer server;
    if (!server.started()) {
      std::cout << "The desktop entry is not started: no X server (" << server.why() << ")\n";
      return;
    }
    // HOME is the test's folder, which sets no music folder of its own.
    xtest::WindowProgram program(server, launcher, {}, folder_);
    ASSERT_TRUE(program.waitForWindow(pty::milliseconds(30'000))) << program.log();
    EXPECT_TRUE(fs::is_directory(folder_ / "Music/TUNEDECK"));
    program.close();
    EXPECT_EQ(program.waitForExit(kPatience), pty::exitedWith(0)) << program.log();
  }

  bool installedHere_ = false;
};

TEST_F(InstalledDebPackage, InstallsRunsAndRemovesWithoutATrace) {
  const CommandResult install = aptGet("install " + quoted(deb_));
  ASSERT_EQ(install.status, 0) << install.output;

  for (const std::string_view program : kPrograms) {
    const std::string name(program);
    EXPECT_EQ(lastLine(run("command -v " + name).output), "/usr/bin/" + name);
    EXPECT_EQ(firstLine(run(name + " --version").output), name + " " + packageVersion());
    EXPECT_EQ(lastLine(run("man -w " + name).output), "/usr/share/man/man1/" + name + ".1.gz");
  }
  EXPECT_EQ(lastLine(run("man -w 5 tunedeck-song").output), "/usr/share/man/man5/tunedeck-song.5.gz");
  for (const auto& [program, function] : kCompletions) {
    EXPECT_EQ(lastLine(run(loadCompletion(program)).output), "complete -F " + std::string(function) + " " + program);
  }
  // zsh's and fish's own start-up finds the package's completions, with no
  // user's settings in the way.
  const std::string home = "HOME=" + quoted(folder_) + " XDG_CONFIG_HOME=" + quoted(folder_) + " ";
  for (const std::string_view program : kPrograms) {
    const std::string name(program);
    EXPECT_EQ(
        lastLine(
            run(home + "zsh -c 'autoload -Uz compinit; compinit -u -D; print -r -- $_comps[" + name + "]'").output),
        "_tunedeck")
        << name;
    EXPECT_NE(run(home + "fish -c 'complete -C \"" + name + " --ver\"'").output.find("--version"), std::string::npos)
        << name;
  }

  // Headless, on the silent output: a song named without a folder, missing
  // from the working folder, is one that ships, found in
  // /usr/share/tunedeck/songs beside /usr/bin.
  const CommandResult played = run("cd " + quoted(folder_) + " && SDL_AUDIODRIVER=dummy tunerun ELISE.SNG </dev/null");
  EXPECT_EQ(played.status, 0) << played.output;

  // [I] runs the information page from /usr/libexec/tunedeck; Esc's farewell
  // runs crtmode.exe and farewell.bat from there too.
  {
    const std::unique_ptr<PtySession> session = e2e::startAtMenu(installed("tunedeck", {}));
    ASSERT_NE(session, nullptr);
    session->send("i");
    EXPECT_TRUE(session->waitForTextAnywhere("Press any key to return to TUNEDECK.", kPatience))
        << session->screenText();
    EXPECT_TRUE(session->waitForTextAnywhere("version " + packageVersion(), kPatience)) << session->screenText();
    session->send("x");
    EXPECT_TRUE(e2e::waitForMenu(*session)) << session->screenText();
    session->send(pty::keys::kEscape);
    EXPECT_EQ(session->waitForExit(kPatience), pty::exitedWith(0)) << session->screenText();
    EXPECT_NE(session->output().find("Thank you for playing TUNEDECK. Goodbye!"), std::string::npos);
  }

  // The desktop menu's entry is valid and starts a launcher the package holds.
  const fs::path entry = "/usr/share/applications/tunedeck.desktop";
  const CommandResult valid = run("desktop-file-validate " + quoted(entry));
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_EQ(valid.output, "");
  // The entry's own command comes first, before its actions'; it takes the file opened (%f).
  const std::string command = firstLine(run("sed -n 's/^Exec=//p' " + quoted(entry)).output);
  ASSERT_TRUE(command.ends_with(" %f")) << "Exec=" << command;
  const std::string launcher = command.substr(0, command.size() - 3);
  ASSERT_EQ(access(launcher.c_str(), X_OK), 0) << "Exec=" << launcher << " cannot be run";
  startFromTheDesktopMenu(launcher);

  // The package's triggers made the song type and the entry that opens it
  // known at once, so a double click on a song works straight after installing.
  EXPECT_TRUE(fs::exists("/usr/share/mime/text/x-tunedeck-song.xml")) << "update-mime-database did not run";
  const CommandResult opens = run("grep -s '^text/x-tunedeck-song=' /usr/share/applications/mimeinfo.cache");
  EXPECT_NE(opens.output.find("tunedeck.desktop"), std::string::npos)
      << "update-desktop-database did not run: " << opens.output;
  EXPECT_TRUE(fs::exists("/usr/share/doc/tunedeck/README.md.gz"));

  const std::set<std::string> files = packageFiles(deb_);
  const CommandResult remove = aptGet("remove tunedeck");
  ASSERT_EQ(remove.status, 0) << remove.output;
  for (const std::string_view program : kPrograms) {
    EXPECT_NE(run("command -v " + std::string(program)).status, 0) << program << " is still on the PATH";
    EXPECT_NE(run("man -w " + std::string(program)).status, 0) << program << "'s manual page is still there";
  }
  // Without a completion of its own, bash-completion gives a command its minimal one.
  for (const auto& [program, function] : kCompletions) {
    EXPECT_EQ(lastLine(run(loadCompletion(program)).output), "complete -F _minimal " + std::string(program));
  }
  for (const std::string& file : files) EXPECT_FALSE(fs::exists(file)) << file << " is left behind";
  EXPECT_FALSE(fs::exists("/usr/libexec/tunedeck"));
  EXPECT_FALSE(fs::exists("/usr/share/tunedeck"));
}

}  // namespace
}  // namespace tunedeck::package
