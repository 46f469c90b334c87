#include "storage_link/volume.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace storage_link {

using vandrelico::err;
using vandrelico::Result;

namespace fs = std::filesystem;

namespace {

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

// The fields of one mountinfo line; the file escapes white space inside a field, so a space
// always separates.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const auto space = line.find(' ');
    if (space != 0) fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

// Decodes the kernel's three-digit octal escapes (\040 space, \011 tab, \012 newline, \134
// backslash); anything else stays as written.
std::string unescape(std::string_view field) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        field[i + 1] >= '0' && field[i + 1] <= '3' && octal(field[i + 2]) && octal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

#ifndef __APPLE__
// The tool's file in the first folder of the search path that holds it as an executable file.
// Relative folders are skipped: they would name the tool after whatever the current folder is.
std::optional<fs::path> on_search_path(std::string_view name) {
  const char* search_path = std::getenv("PATH");
  if (!search_path) return std::nullopt;
  std::string_view folders = search_path;
  while (!folders.empty()) {
    const auto colon = folders.find(':');
    const fs::path folder{std::string(folders.substr(0, colon))};
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    if (!folder.is_absolute()) continue;
    const fs::path tool = folder / std::string(name);
    std::error_code ec;
    if (fs::is_regular_file(tool, ec) && ::access(tool.c_str(), X_OK) == 0) return tool;
  }
  return std::nullopt;
}
#endif

// The tool and its arguments that eject the volume at `volume` (absolute).
std::vector<std::string> eject_command(const fs::path& volume) {
#ifdef __APPLE__
  return {"diskutil", "eject", volume.string()};
#else
  // A volume that the desktop's disk service (udisks) mounted can only be unmounted by its user
  // through that service. Unmount only, never power off: the pedal's MIDI port has to stay to
  // take it out of storage mode afterwards. The source must be a device file: udisks knows
  // nothing else, and an absolute path never reads as an option.
  if (auto device = mount_source(volume); device && device->starts_with('/')) {
    if (auto udisksctl = on_search_path("udisksctl")) {
      return {udisksctl->string(), "unmount", "--block-device", *device, "--no-user-interaction"};
    }
  }
  return {"umount", volume.string()};
#endif
}

}  // namespace

std::vector<fs::path> volumes_folders(const fs::path& system_root) {
#ifdef __APPLE__
  return {system_root / "Volumes"};
#else
  // udisks mounts removable volumes at <folder>/<login name>/<label>; the login name comes from
  // the user database, not from the environment.
  std::vector<fs::path> folders = {system_root / "media", system_root / "run" / "media"};
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      is_plain_name(found->pw_name)) {
    for (auto& folder : folders) folder /= found->pw_name;
  }
  return folders;
#endif
}

std::optional<fs::path> find_volume(std::string_view label, std::string_view marker,
                                    const std::vector<fs::path>& volumes_roots) {
  if (!is_plain_name(label)) return std::nullopt;
  const fs::path marker_path{std::string(marker)};
  if (marker_path.is_absolute()) return std::nullopt;
  for (const auto& root : volumes_roots) {
    fs::path volume = root / fs::path(std::string(label));
    std::error_code ec;
    if (fs::is_directory(volume / marker_path, ec)) return volume;
  }
  return std::nullopt;
}

bool es_volumen_montado(const fs::path& path, const std::vector<fs::path>& volumes_roots) {
  auto parts = components(path);
  if (parts.empty()) return false;
  // Only a plain name inside a volumes folder: "/Volumes/.." has "/Volumes" as its parent too,
  // and is the system's root, on another device.
  const std::string last = parts.back();
  parts.pop_back();
  if (!is_plain_name(last) || path.native().find('\0') != std::string::npos) return false;
  for (const auto& root : volumes_roots) {
    if (parts != components(root) || root.native().find('\0') != std::string::npos) continue;
    struct stat volume {}, parent {};
    if (::stat(path.c_str(), &volume) != 0 || ::stat(root.c_str(), &parent) != 0) return false;
    return S_ISDIR(volume.st_mode) && volume.st_dev != parent.st_dev;
  }
  return false;
}

Result<void, LinkError> eject(const fs::path& path, const std::vector<fs::path>& volumes_roots) {
  if (!es_volumen_montado(path, volumes_roots)) {
    return err(eject_error(path.string() + " no es un volumen montado"));
  }
  // Absolute, so that the argument can never read as an option of the tool.
  std::error_code ec;
  const fs::path target = fs::absolute(path, ec);
  if (ec) return err(eject_error(ec.message()));

  auto finished = run(eject_command(target));
  if (!finished) return err(eject_error(finished.error()));
  const int status = finished->status;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return err(eject_error(trim(lossy_utf8(finished->standard_error))));
}

std::optional<std::string> mount_source_in(std::string_view mountinfo, std::string_view mount_point) {
  std::optional<std::string> source;
  while (!mountinfo.empty()) {
    const auto end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view{} : mountinfo.substr(end + 1);
    // id, parent id, major:minor, root, mount point, options, optional fields…, "-", file system
    // type, source, super options.
    const auto fields = split_fields(line);
    constexpr std::size_t kMountPoint = 4, kFirstOptional = 6;
    std::size_t separator = kFirstOptional;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 2 >= fields.size()) continue;
    if (unescape(fields[kMountPoint]) == mount_point) source = unescape(fields[separator + 2]);
  }
  return source;
}

std::optional<std::string> mount_source(const fs::path& mount_point) {
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // The file writes each mount point absolute, normalised and without a trailing separator.
  std::error_code ec;
  std::string point = fs::absolute(mount_point, ec).lexically_normal().native();
  if (ec) return std::nullopt;
  while (point.size() > 1 && point.back() == '/') point.pop_back();
  return mount_source_in(text.str(), point);
}

}  // namespace storage_link
