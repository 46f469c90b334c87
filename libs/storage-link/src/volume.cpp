#include "storage_link/volume.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef __APPLE__
#include <sys/sysmacros.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "vandrelico/descriptor.hpp"
#include "volume_id/volume_id.hpp"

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

// The tool running: its process (the leader of a process group of its own) and the read end of
// its standard error.
struct Tool {
  pid_t pid = 0;
  vandrelico::Descriptor standard_error;
};

// A pipe whose ends are close-on-exec from the start, so that no tool started meanwhile by another
// thread inherits them (macOS has no pipe2: there the flags follow at once).
Result<std::array<vandrelico::Descriptor, 2>, LinkError> cloexec_pipe() {
  int fds[2];
#ifdef __APPLE__
  if (::pipe(fds) != 0) return err(eject_error(std::strerror(errno)));
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
  if (::pipe2(fds, O_CLOEXEC) != 0) return err(eject_error(std::strerror(errno)));
#endif
  return std::array<vandrelico::Descriptor, 2>{vandrelico::Descriptor(fds[0]), vandrelico::Descriptor(fds[1])};
}

// Starts the tool (an absolute path) with an argument list (no shell), stdin and stdout on
// /dev/null, its standard error into a pipe, in a process group of its own so that whatever it
// starts can be ended with it.
Result<Tool, LinkError> start(const std::vector<std::string>& args) {
  auto pipe = cloexec_pipe();
  if (!pipe) return err(std::move(pipe).error());
  auto& [read_end, write_end] = *pipe;
  ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Tool tool;
  const int spawned = ::posix_spawn(&tool.pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return err(eject_error(std::strerror(spawned)));
  tool.standard_error = std::move(read_end);
  return tool;
}

// Reads what the pipe holds now into `out`; false once it is closed or broken.
bool drain(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// Waits until the tool has exited or the deadline has come (false), reading its standard error
// meanwhile. The tool is left unreaped: while it is a zombie its process group's number cannot go
// to another process, so the group can still be ended safely.
Result<bool, LinkError> wait_for_exit(Tool& tool, std::chrono::steady_clock::time_point deadline,
                                      std::string& standard_error) {
  using Clock = std::chrono::steady_clock;
  bool pipe_open = true;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(tool.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno != EINTR) return err(eject_error(std::strerror(errno)));
    } else if (info.si_pid == tool.pid) {
      // What the tool wrote is in the pipe now: a helper it left behind holding the pipe open is
      // not waited for.
      if (pipe_open) drain(tool.standard_error.get(), standard_error);
      return true;
    }
    if (Clock::now() >= deadline) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 20));
    if (pipe_open) {
      pollfd readable{tool.standard_error.get(), POLLIN, 0};
      if (::poll(&readable, 1, wait_ms) > 0) pipe_open = drain(tool.standard_error.get(), standard_error);
    } else {
      ::poll(nullptr, 0, wait_ms);
    }
  }
}

// Ends the tool's process group (the tool and everything it started: a child left running keeps
// the volume busy) and reaps the tool; its wait status. A process stuck inside the kernel (an
// unmount of a device that stopped answering) dies only when it leaves the kernel: after a short
// wait it is reaped on a thread of its own, and there is no status.
std::optional<int> end_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return std::nullopt;
}

// A tool's end: its wait status and its standard error.
struct Finished {
  int status = 0;
  std::string standard_error;
};

// Runs the tool and returns its exit status and standard error once it has exited and what it
// left of its process group is ended. A tool still running at the time limit is ended with its
// group, and the answer is that it did not finish.
Result<Finished, LinkError> run(const std::vector<std::string>& args, std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  auto tool = start(args);
  if (!tool) return err(std::move(tool).error());
  Finished done;
  auto exited = wait_for_exit(*tool, deadline, done.standard_error);
  const auto status = end_group(tool->pid);
  if (!exited) return err(std::move(exited).error());
  if (!*exited) return err(eject_timed_out(time_limit));
  if (!status) return err(eject_error("la herramienta no terminó"));
  done.status = *status;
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

// One line of a mountinfo file, its fields decoded.
struct Mount {
  std::string id;      // the mount's own number: a disk mounted over or under it at the same folder has another
  std::string device;  // "major:minor" of the mounted file system
  std::string point;
  std::string source;

  bool operator==(const Mount&) const = default;
};

std::vector<Mount> mounts_in(std::string_view mountinfo) {
  std::vector<Mount> mounts;
  while (!mountinfo.empty()) {
    const auto end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo = end == std::string_view::npos ? std::string_view{} : mountinfo.substr(end + 1);
    // id, parent id, major:minor, root, mount point, options, optional fields…, "-", file system
    // type, source, super options.
    const auto fields = split_fields(line);
    constexpr std::size_t kId = 0, kDevice = 2, kMountPoint = 4, kFirstOptional = 6;
    std::size_t separator = kFirstOptional;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (separator + 2 >= fields.size()) continue;
    mounts.push_back({std::string(fields[kId]), std::string(fields[kDevice]), unescape(fields[kMountPoint]),
                      unescape(fields[separator + 2])});
  }
  return mounts;
}

// This process's mounts; none where /proc/self/mountinfo cannot be read.
std::optional<std::vector<Mount>> this_process_mounts() {
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return mounts_in(text.str());
}

// A path as mountinfo writes a mount point: absolute, normalised, no trailing separator.
std::optional<std::string> as_mount_point(const fs::path& path) {
  std::error_code ec;
  std::string point = fs::absolute(path, ec).lexically_normal().native();
  if (ec) return std::nullopt;
  while (point.size() > 1 && point.back() == '/') point.pop_back();
  return point;
}

// The last mount at `point` (the one seen there), if any.
const Mount* mount_at(const std::vector<Mount>& mounts, const std::string& point) {
  const Mount* found = nullptr;
  for (const auto& m : mounts) {
    if (m.point == point) found = &m;
  }
  return found;
}

// The tool's file in the first folder of the search path that holds it as an executable file.
// Relative and empty entries are skipped: they would name the tool after whatever the current
// folder is.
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

LinkError not_a_mounted_volume(const fs::path& path) { return eject_error(path.string() + " no es un volumen montado"); }

// The volumes folder that holds `path` directly under a plain name, compared by components; none
// for anything else. "/Volumes/.." has "/Volumes" as its parent too, and is the system's root.
const fs::path* root_holding(const fs::path& path, const std::vector<fs::path>& volumes_roots) {
  auto parts = components(path);
  if (parts.empty()) return nullptr;
  const std::string last = parts.back();
  parts.pop_back();
  if (!is_plain_name(last) || path.native().find('\0') != std::string::npos) return nullptr;
  for (const auto& root : volumes_roots) {
    if (parts == components(root) && root.native().find('\0') == std::string::npos) return &root;
  }
  return nullptr;
}

std::string device_text(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

// The folder an open descriptor stands for, as the system resolved it when it was opened.
std::optional<std::string> resolved_path(int fd) {
#ifdef __APPLE__
  char buffer[1024];  // MAXPATHLEN
  if (::fcntl(fd, F_GETPATH, buffer) == -1) return std::nullopt;
  return std::string(buffer);
#else
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  if (!path.starts_with('/')) return std::nullopt;  // not a folder in this process's tree
  return path;
#endif
}

// Opens a folder for looking only, links followed.
Result<vandrelico::Descriptor, std::error_code> open_folder(const char* path) {
#ifdef O_PATH
  return vandrelico::open_at(AT_FDCWD, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  return vandrelico::open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// The ids of the mount an open descriptor is on.
struct MountIds {
  std::optional<std::uint64_t> unique_id;
  std::optional<std::uint64_t> number;
};

std::atomic<bool> unique_id_hidden{false};

MountIds mount_ids([[maybe_unused]] int fd) {
  MountIds ids;
#ifndef __APPLE__
  constexpr unsigned kUniqueId = 0x4000;  // STATX_MNT_ID_UNIQUE (Linux 6.8), newer than these headers
  struct statx st {};
  if (!unique_id_hidden && ::statx(fd, "", AT_EMPTY_PATH, kUniqueId, &st) == 0 && (st.stx_mask & kUniqueId)) {
    ids.unique_id = st.stx_mnt_id;
  }
  st = {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &st) == 0 && (st.stx_mask & STATX_MNT_ID)) ids.number = st.stx_mnt_id;
#endif
  return ids;
}

// The mount a descriptor is on, in the mount table: by its number where the system gives one,
// else the last mount at its folder.
const Mount* mount_of(const std::vector<Mount>& mounts, const MountIds& ids, const std::string& point) {
  if (!ids.number) return mount_at(mounts, point);
  const std::string number = std::to_string(*ids.number);
  const auto found = std::find_if(mounts.begin(), mounts.end(), [&](const Mount& m) { return m.id == number; });
  return found == mounts.end() ? nullptr : &*found;
}

// The identity of the file system an open descriptor is on (see PedalMount).
std::optional<std::string> identity_of(int fd) {
#ifdef __APPLE__
  const auto path = resolved_path(fd);
  if (!path) return std::nullopt;
  return volume_id::volume_id(*path);
#else
  return volume_id::volume_id("/proc/self/fd/" + std::to_string(fd));
#endif
}

// Whether the folder open at `fd` shows `marker` (a relative folder path) inside.
bool shows(int fd, std::string_view marker) {
  if (marker.empty()) return false;
  const fs::path marker_path{std::string(marker)};
  struct stat shown {};
  return !marker_path.is_absolute() && ::fstatat(fd, marker_path.c_str(), &shown, 0) == 0 && S_ISDIR(shown.st_mode);
}

// What a folder holds now, looked at once through one descriptor.
struct AtFolder {
  std::string point;
  std::string device;
  MountIds ids;
  std::optional<std::string> identity;
  bool shows_marker = false;
};

std::optional<AtFolder> look_at(const char* path, std::string_view marker = {}) {
  auto fd = open_folder(path);
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  auto point = resolved_path(fd->get());
  if (!point) return std::nullopt;
  return AtFolder{std::move(*point), device_text(st.st_dev), mount_ids(fd->get()), identity_of(fd->get()),
                  shows(fd->get(), marker)};
}

// Whether the folder holds the recorded mount itself: the same device and, where the system gives
// them, the same mount ids. Reached without any link: the folder resolves to the recorded point.
bool holds_the_record(const std::optional<AtFolder>& at, const PedalMount& volume) {
  if (!at || at->point != volume.point || at->device != volume.device) return false;
  if (volume.unique_id) return at->ids.unique_id == volume.unique_id;
  if (volume.number) return at->ids.number == volume.number;
  return true;
}

// Whether what the folder shows is a mount at that folder itself, not a folder of a disk mounted
// above it.
bool mounted_at_folder(const AtFolder& at, const std::optional<std::vector<Mount>>& mounts) {
  if (mounts) {
    const Mount* mount = mount_of(*mounts, at.ids, at.point);
    return mount && mount->point == at.point && mount->device == at.device;
  }
  struct stat parent {};
  return ::stat(fs::path(at.point).parent_path().c_str(), &parent) == 0 && device_text(parent.st_dev) != at.device;
}

// Whether the folder shows the pedal's file system mounted there: by its identity, or without one
// by the recorded mount itself. The recorded mount under its never reused id is the pedal too,
// whatever identity the system lists for it now.
bool shows_the_pedal(const std::optional<AtFolder>& at, const PedalMount& volume,
                     const std::optional<std::vector<Mount>>& mounts) {
  if (!volume.identity || (volume.unique_id && holds_the_record(at, volume))) return holds_the_record(at, volume);
  return at && at->point == volume.point && at->identity == volume.identity && mounted_at_folder(*at, mounts);
}

// Where the recorded device is mounted, in the mount table's order, the mount `except` left out.
std::vector<std::string> points_of(const std::vector<Mount>& mounts, const std::string& device,
                                   const Mount* except = nullptr) {
  std::vector<std::string> points;
  for (const auto& m : mounts) {
    if (m.device == device && &m != except) points.push_back(m.point);
  }
  return points;
}

std::string joined(const std::vector<std::string>& points) {
  std::string out;
  for (const auto& p : points) out += (out.empty() ? "" : ", ") + p;
  return out;
}

#ifndef __APPLE__
// The block device to hand udisks for `mount`: its source when that is the device file of the
// mounted file system and that file system is mounted nowhere else (no other mount, no bind
// mount). udisks unmounts a device wherever it finds it mounted, so anything else could leave the
// pedal mounted and unmount another folder instead.
std::optional<std::string> device_for_udisks(const std::vector<Mount>& mounts, const Mount& mount) {
  if (!mount.source.starts_with('/')) return std::nullopt;
  struct stat device {};
  if (::stat(mount.source.c_str(), &device) != 0 || !S_ISBLK(device.st_mode)) return std::nullopt;
  if (device_text(device.st_rdev) != mount.device) return std::nullopt;
  if (points_of(mounts, mount.device).size() != 1) return std::nullopt;
  return mount.source;
}
#endif

// The tool and its arguments that eject the volume, given its mount in the table as it is now;
// none when the tool is not installed. Every tool is named by its absolute path: a tool in the
// current folder never runs.
Result<std::vector<std::string>, LinkError> eject_command(const PedalMount& volume,
                                                          const std::optional<std::vector<Mount>>& mounts,
                                                          const Mount* mount) {
  const auto missing = [](std::string_view tool) {
    return eject_error("no se encontró la herramienta " + std::string(tool));
  };
#ifdef __APPLE__
  (void)mounts;
  (void)mount;
  auto diskutil = on_search_path("diskutil");
  if (!diskutil) return err(missing("diskutil"));
  return std::vector<std::string>{diskutil->string(), "eject", volume.point};
#else
  // A volume that the desktop's disk service (udisks) mounted can only be unmounted by its user
  // through that service. Unmount only, never power off: the pedal's MIDI port has to stay to
  // take it out of storage mode afterwards. The device is an absolute path: never read as an
  // option.
  if (mounts && mount) {
    if (auto device = device_for_udisks(*mounts, *mount)) {
      if (auto udisksctl = on_search_path("udisksctl")) {
        return std::vector<std::string>{udisksctl->string(), "unmount", "--block-device", *device,
                                        "--no-user-interaction"};
      }
    }
  }
  auto umount = on_search_path("umount");
  if (!umount) return err(missing("umount"));
  return std::vector<std::string>{umount->string(), volume.point};
#endif
}

// Whether the recorded device is mounted nowhere now; the folders where it still is, else. Without
// a mount table, judged at the recorded folder alone.
std::vector<std::string> still_mounted_at(const PedalMount& volume) {
  if (const auto mounts = this_process_mounts()) return points_of(*mounts, volume.device);
  const auto at = look_at(volume.point.c_str());
  if (at && at->point == volume.point && at->device == volume.device) return {volume.point};
  return {};
}

// Where the pedal's file system is mounted other than at its folder. With an identity, the mounts
// checked are those of the recorded device number (which may be another file system's now) and
// those beside the pedal's folder (where the desktop mounts it again under a new device number),
// each by its identity; without one, every mount of the recorded device.
std::vector<std::string> pedal_elsewhere(const PedalMount& volume, const std::optional<std::vector<Mount>>& mounts) {
  if (!volume.identity) return mounts ? points_of(*mounts, volume.device) : still_mounted_at(volume);
  std::vector<std::string> points;
  if (!mounts) return points;
  const fs::path beside = fs::path(volume.point).parent_path();
  for (const auto& m : *mounts) {
    if (m.point == volume.point || std::find(points.begin(), points.end(), m.point) != points.end()) continue;
    if (m.device != volume.device && fs::path(m.point).parent_path() != beside) continue;
    const auto at = look_at(m.point.c_str());
    if (at && at->point == m.point && at->identity == volume.identity) points.push_back(m.point);
  }
  return points;
}

// What an eject saw of the pedal's folder before its turn.
struct Look {
  std::optional<std::vector<Mount>> mounts;
  std::optional<AtFolder> at;
};

// The pedal at its folder, to eject: the record as the folder shows it now (the device number may
// be new), and its mount in the table.
struct Target {
  PedalMount volume;
  std::optional<Mount> mount;
};

// What the eject has to do, given what it saw: its answer without a tool, or the mount to eject.
std::variant<Result<void, LinkError>, Target> judge(const PedalMount& volume, const Look& look) {
  const std::string name = volume.path.string();
  const auto& [mounts, at] = look;
  if (shows_the_pedal(at, volume, mounts)) {
    Target target{volume, std::nullopt};
    target.volume.device = at->device;
    target.volume.unique_id = at->ids.unique_id;
    target.volume.number = at->ids.number;
    if (mounts) {
      if (const Mount* mount = mount_of(*mounts, at->ids, volume.point)) {
        const auto elsewhere = points_of(*mounts, at->device, mount);
        if (!elsewhere.empty()) return err(eject_error(name + " también está montado en " + joined(elsewhere)));
        target.mount = *mount;
      }
    }
    return target;
  }
  // The pedal's device still at its folder, under the mount seen there now. Not judged by the
  // recorded number: the kernel gives a freed number to the next mount.
  const std::optional<std::string> top = at && at->ids.number ? std::optional(std::to_string(*at->ids.number))
                                                              : std::nullopt;
  const bool covered = mounts && at && at->device != volume.device &&
                       std::any_of(mounts->begin(), mounts->end(), [&](const Mount& m) {
                         return m.point == volume.point && m.device == volume.device && m.id != top;
                       });
  if (covered) return err(eject_error(name + " tiene otro volumen montado encima"));
  if (const auto where = pedal_elsewhere(volume, mounts); !where.empty()) {
    return err(eject_error(name + " ya no es el volumen del pedal, que sigue montado en " + joined(where)));
  }
  // Another volume at the pedal's folder that shows the pedal's folders: never ejected for it, nor
  // is the pedal gone while it may be taken for the pedal.
  if (at && at->point == volume.point && at->shows_marker && mounted_at_folder(*at, mounts)) {
    const Mount* mount = mounts ? mount_of(*mounts, at->ids, volume.point) : nullptr;
    const std::string other = mount ? mount->source : std::string("otro volumen");
    return err(eject_error(name + " tiene montado " + other + ", que no es el volumen del pedal"));
  }
  return Result<void, LinkError>{};
}

// The lines of the mount table that an eject's judgement rests on: those at the pedal's folder
// and those of its device.
std::vector<Mount> judged_lines(const std::vector<Mount>& mounts, const Target& target) {
  std::vector<Mount> lines;
  for (const auto& m : mounts) {
    if (m.point == target.volume.point || m.device == target.volume.device) lines.push_back(m);
  }
  return lines;
}

std::mutex look_hook_mutex;
std::function<void(const std::string&)> look_hook;

// The pedal folders being looked at now. A look stuck on a device that stopped answering stays in
// the kernel until the device answers; later ejects of that folder wait for it, within their
// deadline, rather than leave one more thread stuck there.
struct LooksUnderWay {
  std::mutex mutex;
  std::condition_variable ended;
  std::set<std::string> points;
};

LooksUnderWay& looks_under_way() {
  static LooksUnderWay looks;
  return looks;
}

// Holds the look at one folder for its scope; `taken` is false when an earlier look of it did not
// end by the deadline.
class OneLookAt {
 public:
  OneLookAt(std::string point, const EjectTicket* ticket) : point_(std::move(point)) {
    auto& looks = looks_under_way();
    std::unique_lock lock(looks.mutex);
    const auto free = [&] { return !looks.points.contains(point_); };
    if (ticket) {
      taken = looks.ended.wait_until(lock, ticket->deadline(), free);
    } else {
      looks.ended.wait(lock, free);
      taken = true;
    }
    if (taken) looks.points.insert(point_);
  }
  ~OneLookAt() {
    if (!taken) return;
    auto& looks = looks_under_way();
    {
      std::lock_guard lock(looks.mutex);
      looks.points.erase(point_);
    }
    looks.ended.notify_all();
  }
  OneLookAt(const OneLookAt&) = delete;
  OneLookAt& operator=(const OneLookAt&) = delete;

  bool taken = false;

 private:
  std::string point_;
};

void before_look(const std::string& point) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(look_hook_mutex);
    hook = look_hook;
  }
  if (hook) hook(point);
}

}  // namespace

void hide_unique_mount_id_for_tests(bool hidden) { unique_id_hidden = hidden; }

void set_look_hook_for_tests(std::function<void(const std::string& point)> hook) {
  std::lock_guard lock(look_hook_mutex);
  look_hook = std::move(hook);
}

EjectTicket::EjectTicket(std::chrono::milliseconds limit, std::chrono::milliseconds reserve)
    : limit_(limit), deadline_(Clock::now() + limit), reserve_(reserve) {}

bool EjectTicket::withdraw() {
  std::lock_guard lock(mutex_);
  if (stage_ == Stage::Tool) return false;
  withdrawn_ = true;
  return true;
}

bool EjectTicket::start_tool() {
  std::lock_guard lock(mutex_);
  if (withdrawn_) return false;
  stage_ = Stage::Tool;
  return true;
}

void EjectTicket::tool_ended() {
  std::lock_guard lock(mutex_);
  stage_ = Stage::Looking;
}

void EjectTicket::enter(Stage stage) {
  std::lock_guard lock(mutex_);
  if (stage_ != Stage::Tool) stage_ = stage;
}

EjectTicket::Stage EjectTicket::stage() {
  std::lock_guard lock(mutex_);
  return stage_;
}

LinkError eject_withdrawn(EjectTicket::Stage stage, std::chrono::milliseconds limit) {
  const std::string what = stage == EjectTicket::Stage::WaitingForTurn ? "la expulsión anterior no terminó"
                                                                       : "los archivos del pedal no contestaron";
  return eject_error(what + " en " + std::to_string(limit.count()) + " ms");
}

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
  const fs::path* root = root_holding(path, volumes_roots);
  if (!root) return false;
  struct stat volume {}, parent {};
  if (::stat(path.c_str(), &volume) != 0 || ::stat(root->c_str(), &parent) != 0) return false;
  return S_ISDIR(volume.st_mode) && volume.st_dev != parent.st_dev;
}

LinkError eject_timed_out(std::chrono::milliseconds time_limit) {
  return eject_error("la herramienta no terminó en " + std::to_string(time_limit.count()) + " ms");
}

Result<PedalMount, LinkError> record_mount(const fs::path& path, std::string_view marker,
                                           const std::vector<fs::path>& volumes_roots) {
  const fs::path* root = root_holding(path, volumes_roots);
  if (!root) return err(not_a_mounted_volume(path));
  auto fd = open_folder(path.c_str());
  if (!fd) return err(not_a_mounted_volume(path));
  struct stat volume {}, parent {};
  if (::fstat(fd->get(), &volume) != 0 || !S_ISDIR(volume.st_mode) || ::stat(root->c_str(), &parent) != 0 ||
      volume.st_dev == parent.st_dev) {
    return err(not_a_mounted_volume(path));
  }
  auto point = resolved_path(fd->get());
  if (!point) return err(not_a_mounted_volume(path));
  const auto ids = mount_ids(fd->get());
  PedalMount recorded{path,       std::move(*point),         device_text(volume.st_dev), ids.unique_id,
                      ids.number, identity_of(fd->get()), std::string(marker)};
  // Where the mount table can be read, the folder has to be a mount point itself once its links
  // are followed: a link into some other disk's folder is not.
  if (const auto mounts = this_process_mounts()) {
    const Mount* mount = mount_of(*mounts, ids, recorded.point);
    if (!mount || mount->point != recorded.point || mount->device != recorded.device) {
      return err(not_a_mounted_volume(path));
    }
  }
  if (!marker.empty() && !shows(fd->get(), marker)) return err(eject_error(path.string() + " no es el volumen del pedal"));
  return recorded;
}

Result<void, LinkError> eject(const PedalMount& volume, std::chrono::milliseconds time_limit, EjectTicket* ticket) {
  using Stage = EjectTicket::Stage;
  // One tool at a time: the one before may have taken the pedal already, or left another disk at
  // its folder. The turn is taken only after the look, which may hang on a device gone away, and
  // is held only while the tool runs, itself within its limit.
  static std::timed_mutex turn_mutex;
  const std::string name = volume.path.string();
  for (;;) {
    if (ticket) ticket->enter(Stage::Looking);
    Look look;
    std::optional<std::variant<Result<void, LinkError>, Target>> judged;
    {
      const OneLookAt one(volume.point, ticket);
      if (!one.taken) return err(eject_withdrawn(Stage::Looking, ticket->limit()));
      before_look(volume.point);
      look = {this_process_mounts(), look_at(volume.point.c_str(), volume.marker)};
      judged = judge(volume, look);
    }
    auto& verdict = *judged;
    if (auto* answer = std::get_if<Result<void, LinkError>>(&verdict)) return std::move(*answer);
    const auto& target = std::get<Target>(verdict);
    std::unique_lock turn(turn_mutex, std::defer_lock);
    if (!ticket) {
      turn.lock();
    } else if (!turn.try_lock()) {
      ticket->enter(Stage::WaitingForTurn);
      if (!turn.try_lock_until(ticket->deadline())) return err(eject_withdrawn(Stage::WaitingForTurn, ticket->limit()));
    }
    // An eject in the turn before may have changed what was looked at: then look again, while
    // there is time.
    const auto mounts = this_process_mounts();
    if (look.mounts && mounts && judged_lines(*look.mounts, target) != judged_lines(*mounts, target)) {
      if (ticket && EjectTicket::Clock::now() >= ticket->deadline()) {
        return err(eject_withdrawn(Stage::Looking, ticket->limit()));
      }
      continue;
    }
    const Mount* mount = nullptr;
    if (mounts && target.mount) {
      const auto found = std::find(mounts->begin(), mounts->end(), *target.mount);
      if (found != mounts->end()) mount = &*found;
    }
    auto command = eject_command(target.volume, mounts, mount);
    if (!command) return err(std::move(command).error());
    auto limit = time_limit;
    if (ticket) {
      const auto left =
          std::chrono::floor<std::chrono::milliseconds>(ticket->tool_deadline() - EjectTicket::Clock::now());
      limit = std::min(limit, left);
      // No time left for a tool, or given up meanwhile: nothing runs.
      if (limit.count() <= 0 || !ticket->start_tool()) {
        ticket->withdraw();
        return err(eject_withdrawn(ticket->stage(), ticket->limit()));
      }
    }
    auto finished = run(*command, limit);
    if (ticket) ticket->tool_ended();
    if (!finished) return err(std::move(finished).error());
    const int status = finished->status;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::string reason = trim(lossy_utf8(finished->standard_error));
      return err(eject_error(reason.empty() ? "la herramienta no dio motivo" : std::move(reason)));
    }
    // The tool's word is not enough: the pedal's file system has to be mounted nowhere, or pulling
    // the pedal out of storage mode would take it from under a live mount.
    if (const auto where = still_mounted_at(target.volume); !where.empty()) {
      return err(eject_error(name + " sigue montado en " + joined(where)));
    }
    return {};
  }
}

Result<void, LinkError> eject(const fs::path& path, const std::vector<fs::path>& volumes_roots,
                              std::chrono::milliseconds time_limit) {
  auto volume = record_mount(path, {}, volumes_roots);
  if (!volume) return err(std::move(volume).error());
  return eject(*volume, time_limit);
}

std::optional<std::string> mount_source_in(std::string_view mountinfo, std::string_view mount_point) {
  const auto mounts = mounts_in(mountinfo);
  const Mount* mount = mount_at(mounts, std::string(mount_point));
  if (!mount) return std::nullopt;
  return mount->source;
}

std::optional<std::string> mount_source(const fs::path& mount_point) {
  const auto mounts = this_process_mounts();
  const auto point = as_mount_point(mount_point);
  if (!mounts || !point) return std::nullopt;
  const Mount* mount = mount_at(*mounts, *point);
  if (!mount) return std::nullopt;
  return mount->source;
}

}  // namespace storage_link
