// What the tests of the pedal's volume share: stand-in eject tools on a search path of their own,
// and a private mount namespace in which a test mounts its "disks" (tmpfs and bind mounts, whose
// device numbers differ per file system) without touching the host's mounts.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace storage_link_testing {

namespace fs = std::filesystem;

// A search path holding only the stand-in tools a test writes, for the test's duration, so that
// no real eject tool can ever run. Each records its arguments, one a line, in <name>.args.
class StandInTools {
 public:
  explicit StandInTools(const fs::path& dir) : dir_(dir), bin_(dir / "bin") {
    if (const char* old = std::getenv("PATH")) old_path_ = old;
    fs::create_directories(bin_);
    ::setenv("PATH", bin_.c_str(), 1);
  }
  ~StandInTools() { ::setenv("PATH", old_path_.c_str(), 1); }

  void add(const std::string& name, const std::string& body) {
    const fs::path tool = bin_ / name;
    {
      std::ofstream script(tool);
      script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / (name + ".args")).string() << "'\n"
             << body << "\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
  }
  // The system's own tool under its name.
  void add_real(const std::string& name, const fs::path& real) { fs::create_symlink(real, bin_ / name); }

  // The arguments the tool was run with, one a line; empty when it never ran.
  std::string args(const std::string& name) const {
    std::ifstream in(dir_ / (name + ".args"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path dir_;
  fs::path bin_;
  std::string old_path_;
};

#ifdef __linux__
// Runs `body` in a child process with a mount namespace of its own: whatever it mounts vanishes
// with it, and the host's mounts never change. The child prints its own failures, which fail the
// test here. Returns why it could not run: making the namespace needs root (or CAP_SYS_ADMIN) and
// a container that allows it.
inline std::optional<std::string> in_private_mount_namespace(const std::function<void()>& body) {
  constexpr int kNoNamespace = 77;
  int report[2];
  if (::pipe(report) != 0) return std::string("pipe: ") + std::strerror(errno);
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    ::close(report[0]);
    std::string why;
    if (::unshare(CLONE_NEWNS) != 0) {
      why = std::string("no private mount namespace here: unshare: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = std::string("mounts cannot be made private here: ") + std::strerror(errno);
    }
    if (!why.empty()) {
      (void)!::write(report[1], why.data(), why.size());
      ::_exit(kNoNamespace);
    }
    ::close(report[1]);
    body();
    std::cout.flush();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(report[1]);
  std::string why;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) why.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return why;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the checks inside the mount namespace failed (above)";
  return std::nullopt;
}

inline std::optional<fs::path> system_tool(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    const fs::path tool = fs::path(folder) / name;
    if (::access(tool.c_str(), X_OK) == 0) return tool;
  }
  return std::nullopt;
}

// A stand-in body that really unmounts `volume` with the system's umount, after doing `first`.
inline std::string unmounts(const fs::path& volume, const std::string& first = "") {
  const auto umount = system_tool("umount");
  return first + "exec '" + (umount ? umount->string() : std::string("umount")) + "' '" + volume.string() + "'";
}

#endif

}  // namespace storage_link_testing
