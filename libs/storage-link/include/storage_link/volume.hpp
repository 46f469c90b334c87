// Finding, testing and ejecting the pedal's storage volume.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage_link/link.hpp"

namespace storage_link {

// Where the system mounts removable volumes, in the order they are searched: "/Volumes" on macOS;
// on Linux "/media/<login name>" (udisks on Debian and Ubuntu), then "/run/media/<login name>"
// (udisks on Fedora, Arch, openSUSE). `system_root` stands for "/", so tests can build the tree.
std::vector<std::filesystem::path> volumes_folders(const std::filesystem::path& system_root = "/");

// root/label for the first of volumes_roots where root/label/marker is a folder (links
// followed), else none.
std::optional<std::filesystem::path> find_volume(
    std::string_view label, std::string_view marker,
    const std::vector<std::filesystem::path>& volumes_roots = volumes_folders());

// Whether `path` is a volume mounted directly in one of volumes_roots: a folder on another device
// than that root.
bool es_volumen_montado(const std::filesystem::path& path,
                        const std::vector<std::filesystem::path>& volumes_roots = volumes_folders());

// How long the eject tool may run before it is ended.
inline constexpr std::chrono::milliseconds kEjectTimeLimit{15000};

// The pedal's volume as it was found, taken once from one descriptor of its folder: what every
// later eject of it is judged by. The file system is known by its own identity: the volume's UUID
// as the system lists it (volume_id: on Linux its /dev/disk/by-uuid name, the FAT serial for the
// pedal; without that listing the file system's id, which ext2/3/4 derive from their UUID and FAT
// from its device number; none for a tmpfs). That identity survives unplugging, unlike the device
// number and the mount numbers, which the kernel hands out again. Without an identity the file
// system is known by the recorded mount alone. The device and the mount's ids tell this mount
// from another one at the same folder, over or under it.
struct PedalMount {
  std::filesystem::path path;  // as the caller named it, for the messages
  std::string point;           // its mount point, every link followed once
  std::string device;          // "major:minor" of the mounted file system
  // Linux 6.8's never reused mount id, where the kernel gives it.
  std::optional<std::uint64_t> unique_id;
  // The mount's number in mountinfo, where the system has one; numbers are reused.
  std::optional<std::uint64_t> number;
  // The file system's own identity, where the system gives one.
  std::optional<std::string> identity;
  // The folder the pedal's volume shows (empty: none was asked for).
  std::string marker;

  bool operator==(const PedalMount&) const = default;
};

// Records the volume at `path`: a folder directly in one of volumes_roots, on another device than
// that root, that is a mount point where the mount table can be read, and (unless `marker` is
// empty) shows the folder `marker` inside. Every check is made on one descriptor of the folder,
// so a link swapped meanwhile cannot make them look at different disks.
vandrelico::Result<PedalMount, LinkError> record_mount(
    const std::filesystem::path& path, std::string_view marker = {},
    const std::vector<std::filesystem::path>& volumes_roots = volumes_folders());

// Lets the caller of an eject give it up at its deadline without the eject acting afterwards:
// withdrawn before its tool starts, the eject does nothing more; once its tool has started it can
// no longer be withdrawn, runs to its end (the tool's limit keeps within the deadline less
// `reserve`, the time set aside to end a tool) and its answer is awaited. Shared by the caller and
// the thread running the eject.
class EjectTicket {
 public:
  using Clock = std::chrono::steady_clock;
  // What the eject is doing, for the answer of a caller that gave it up.
  enum class Stage { Looking, WaitingForTurn, Tool };

  // Given up `limit` from now.
  EjectTicket(std::chrono::milliseconds limit, std::chrono::milliseconds reserve);
  // The caller's side: true when the eject was withdrawn before its tool started (it will never
  // act); false when its tool runs or ran.
  bool withdraw();
  // The eject's side: whether it may start its tool now, never once withdrawn; and its tool's end,
  // after which what follows may be withdrawn again.
  bool start_tool();
  void tool_ended();
  void enter(Stage stage);
  Stage stage();
  std::chrono::milliseconds limit() const { return limit_; }
  Clock::time_point deadline() const { return deadline_; }
  // The latest time at which the eject's tool must have ended.
  Clock::time_point tool_deadline() const { return deadline_ - reserve_; }

 private:
  std::mutex mutex_;
  bool withdrawn_ = false;
  Stage stage_ = Stage::Looking;
  std::chrono::milliseconds limit_;
  Clock::time_point deadline_;
  std::chrono::milliseconds reserve_;
};

// Ejects the recorded volume with the system's tool, found in the absolute folders of the search
// path: diskutil on macOS; on Linux udisksctl for the block device when that device is mounted
// there only (unmount only), otherwise umount of the mount point. Each eject first looks at the
// pedal's folder and files (one look of a folder at a time: a look stuck on a device gone away is
// waited for, not joined by another), then takes its turn (ejects run one at a time in this
// process, and a turn is never held across a look); in its turn it goes on only if the mount table
// still shows what it looked at, else it looks again. It judges:
// - the pedal's file system at its folder (by its identity, or without one the recorded mount
//   itself), under the recorded device number or a new one: the tool runs, unless that device is
//   also mounted elsewhere (a bind mount, a second mount): that is refused, saying where, as
//   unmounting the folder alone would leave the pedal mounted;
// - the pedal's file system still mounted elsewhere, or under another disk at its folder: refused,
//   saying so; nothing is touched;
// - another volume at the folder that shows the marker folder: refused, naming it; it is never
//   ejected and never taken for the pedal;
// - otherwise the pedal is mounted nowhere: success without running anything.
// Success is a tool that exits with 0 and the device mounted nowhere afterwards, judged by
// major:minor in the mount table; where it is still mounted the error says where. What the tool
// left running in its process group is ended before the judgement. A tool still running at its
// limit (`time_limit`, or less to end by the ticket's tool deadline) is ended (with whatever it
// started) and reaped, and answers eject_timed_out. With a ticket, a withdrawn eject runs no tool;
// an eject whose turn does not come by the ticket's deadline gives up.
vandrelico::Result<void, LinkError> eject(const PedalMount& volume,
                                          std::chrono::milliseconds time_limit = kEjectTimeLimit,
                                          EjectTicket* ticket = nullptr);

// record_mount (without a marker) and eject at once.
vandrelico::Result<void, LinkError> eject(
    const std::filesystem::path& path,
    const std::vector<std::filesystem::path>& volumes_roots = volumes_folders(),
    std::chrono::milliseconds time_limit = kEjectTimeLimit);

// The error of an eject whose tool did not finish within `time_limit`.
LinkError eject_timed_out(std::chrono::milliseconds time_limit);

// The error of an eject given up at `limit` by its caller before any tool ran, naming what did
// not answer: the look at the pedal's files, or the eject before it holding the turn.
LinkError eject_withdrawn(EjectTicket::Stage stage, std::chrono::milliseconds limit);

// The source (for a disk, its block device) of the last mount at `mount_point` in the text of a
// Linux mountinfo file, with the file's octal escapes decoded; none when nothing is mounted there.
// `mount_point` is compared as it is written: absolute, no trailing separator. Malformed lines are
// skipped.
std::optional<std::string> mount_source_in(std::string_view mountinfo, std::string_view mount_point);

// mount_source_in over /proc/self/mountinfo, for `mount_point` written in any form; none where
// that file cannot be read.
std::optional<std::string> mount_source(const std::filesystem::path& mount_point);

// Tests only: act as a system without Linux 6.8's unique mount id (the mount numbers are then all
// there is), as most desktops run today.
void hide_unique_mount_id_for_tests(bool hidden);
// Tests only: called at the start of every eject's look at the pedal's folder, with its mount
// point, so that a test can hold the look as a device that stopped answering does.
void set_look_hook_for_tests(std::function<void(const std::string& point)> hook);

}  // namespace storage_link
