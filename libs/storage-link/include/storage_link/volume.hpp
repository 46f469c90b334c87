// Finding, testing and ejecting the pedal's storage volume.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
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
// later eject of it is judged by. The device identifies the file system wherever it is mounted;
// the mount's ids tell this mount from another one at the same folder, over or under it.
struct PedalMount {
  std::filesystem::path path;  // as the caller named it, for the messages
  std::string point;           // its mount point, every link followed once
  std::string device;          // "major:minor" of the mounted file system
  // Linux 6.8's never reused mount id, where the kernel gives it.
  std::optional<std::uint64_t> unique_id;
  // The mount's number in mountinfo, where the system has one; numbers are reused.
  std::optional<std::uint64_t> number;

  bool operator==(const PedalMount&) const = default;
};

// Records the volume at `path`: a folder directly in one of volumes_roots, on another device than
// that root, that is a mount point where the mount table can be read, and (unless `marker` is
// empty) shows the folder `marker` inside. Every check is made on one descriptor of the folder,
// so a link swapped meanwhile cannot make them look at different disks.
vandrelico::Result<PedalMount, LinkError> record_mount(
    const std::filesystem::path& path, std::string_view marker = {},
    const std::vector<std::filesystem::path>& volumes_roots = volumes_folders());

// Ejects the recorded volume with the system's tool, found in the absolute folders of the search
// path: diskutil on macOS; on Linux udisksctl for the block device when that device is mounted
// there only (unmount only), otherwise umount of the recorded mount point. Ejects run one at a
// time in this process; each judges, in its turn, against the record:
// - the recorded mount still at its folder: the tool runs, unless the device is also mounted
//   elsewhere (a bind mount, a second mount): that is refused, saying where, as unmounting the
//   folder alone would leave the pedal mounted;
// - the device mounted nowhere (another eject took it meanwhile): success without running
//   anything;
// - otherwise another mount is at the folder, over the pedal or in its place: it is not touched.
// Success is a tool that exits with 0 and the device mounted nowhere afterwards, judged by
// major:minor in the mount table (not by mount number: numbers are reused); where it is still
// mounted the error says where. What the tool left running in its process group is ended before
// the judgement. A tool still running at `time_limit` is ended (with whatever it started) and
// reaped, and answers eject_timed_out.
vandrelico::Result<void, LinkError> eject(const PedalMount& volume,
                                          std::chrono::milliseconds time_limit = kEjectTimeLimit);

// record_mount (without a marker) and eject at once.
vandrelico::Result<void, LinkError> eject(
    const std::filesystem::path& path,
    const std::vector<std::filesystem::path>& volumes_roots = volumes_folders(),
    std::chrono::milliseconds time_limit = kEjectTimeLimit);

// The error of an eject whose tool did not finish within `time_limit`.
LinkError eject_timed_out(std::chrono::milliseconds time_limit);

// The source (for a disk, its block device) of the last mount at `mount_point` in the text of a
// Linux mountinfo file, with the file's octal escapes decoded; none when nothing is mounted there.
// `mount_point` is compared as it is written: absolute, no trailing separator. Malformed lines are
// skipped.
std::optional<std::string> mount_source_in(std::string_view mountinfo, std::string_view mount_point);

// mount_source_in over /proc/self/mountinfo, for `mount_point` written in any form; none where
// that file cannot be read.
std::optional<std::string> mount_source(const std::filesystem::path& mount_point);

}  // namespace storage_link
