#include "storage_link/volume.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace storage_link {

using vandrelico::err;
using vandrelico::Result;

namespace fs = std::filesystem;

namespace {

#ifdef __APPLE__
const std::vector<std::string> kEjectCommand = {"diskutil", "eject"};
#else
const std::vector<std::string> kEjectCommand = {"umount"};
#endif

// A label names one folder inside the volumes folder; anything that could climb out of it or
// name an absolute path is not a label.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Path components with empty and inner "." ones dropped, so "/Volumes/X/" and "/Volumes/./X"
// compare like "/Volumes/X".
std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    const std::string& s = part.native();
    if (s.empty() || (s == "." && !out.empty())) continue;
    out.push_back(s);
  }
  return out;
}

std::string lossy_utf8(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c == 0xE0) length = 3, low = 0xA0;
    else if (c == 0xED) length = 3, high = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) length = 3;
    else if (c == 0xF0) length = 4, low = 0x90;
    else if (c == 0xF4) length = 4, high = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) length = 4;
    std::size_t j = i + 1;
    bool valid = length != 0;
    for (std::size_t k = 1; valid && k < length; ++k, ++j) {
      if (j >= in.size()) {
        valid = false;
        break;
      }
      const auto d = static_cast<unsigned char>(in[j]);
      if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xBF)) valid = false;
      if (!valid) break;
    }
    if (valid) {
      out.append(in.substr(i, length));
      i += length;
    } else {
      // One replacement for the longest prefix of a valid sequence.
      out.append(kReplacement);
      i = std::max(j, i + 1);
    }
  }
  return out;
}

std::string trim(const std::string& s) {
  constexpr const char* kSpace = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

LinkError eject_error(std::string text) { return LinkError{LinkError::Eject, std::move(text)}; }

// Runs the tool found on the search path with an argument list (no shell), stdout discarded,
// and returns its exit status and standard error.
struct Finished {
  int status = 0;
  std::string standard_error;
};

Result<Finished, std::string> run(const std::vector<std::string>& args) {
  int pipe_fds[2];
  // Close-on-exec so that the tool holds only its own stderr end (macOS has no pipe2).
  if (::pipe(pipe_fds) != 0) return err(std::string(std::strerror(errno)));
  ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);

  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return err(std::string(std::strerror(spawned)));
  }

  Finished done;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) done.standard_error.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(pipe_fds[0]);
  while (::waitpid(pid, &done.status, 0) < 0) {
    if (errno != EINTR) return err(std::string(std::strerror(errno)));
  }
  return done;
}

}  // namespace

fs::path volumes_folder() {
#ifdef __APPLE__
  return "/Volumes";
#else
  // udisks mounts removable volumes at /media/<login name>/<label> on Debian; the login name
  // comes from the user database, not from the environment.
  fs::path folder = "/media";
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      is_plain_name(found->pw_name)) {
    folder /= found->pw_name;
  }
  return folder;
#endif
}

std::optional<fs::path> find_volume(std::string_view label, std::string_view marker,
                                    const fs::path& volumes_root) {
  if (!is_plain_name(label)) return std::nullopt;
  const fs::path marker_path{std::string(marker)};
  if (marker_path.is_absolute()) return std::nullopt;
  fs::path volume = volumes_root / fs::path(std::string(label));
  std::error_code ec;
  if (fs::is_directory(volume / marker_path, ec)) return volume;
  return std::nullopt;
}

bool es_volumen_montado(const fs::path& path, const fs::path& volumes_root) {
  auto parts = components(path);
  if (parts.empty()) return false;
  // Only a plain name inside the volumes folder: "/Volumes/.." has "/Volumes" as its parent too,
  // and is the system's root, on another device.
  const std::string last = parts.back();
  parts.pop_back();
  if (!is_plain_name(last) || parts != components(volumes_root)) return false;
  if (path.native().find('\0') != std::string::npos ||
      volumes_root.native().find('\0') != std::string::npos) {
    return false;
  }
  struct stat volume {}, parent {};
  if (::stat(path.c_str(), &volume) != 0 || ::stat(volumes_root.c_str(), &parent) != 0) return false;
  return S_ISDIR(volume.st_mode) && volume.st_dev != parent.st_dev;
}

Result<void, LinkError> eject(const fs::path& path, const fs::path& volumes_root) {
  if (!es_volumen_montado(path, volumes_root)) {
    return err(eject_error(path.string() + " no es un volumen montado"));
  }
  // Absolute, so that the argument can never read as an option of the tool.
  std::error_code ec;
  const fs::path target = fs::absolute(path, ec);
  if (ec) return err(eject_error(ec.message()));

  std::vector<std::string> args = kEjectCommand;
  args.push_back(target.string());
  auto finished = run(args);
  if (!finished) return err(eject_error(finished.error()));
  const int status = finished->status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return err(eject_error(trim(lossy_utf8(finished->standard_error))));
}

}  // namespace storage_link
