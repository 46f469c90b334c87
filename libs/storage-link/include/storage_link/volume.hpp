// Finding, testing and ejecting the pedal's storage volume.
#pragma once

#include <chrono>
#include <filesystem>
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

// Ejects run one at a time in this process: eject holds this turn from its second look at the
// volume, just before the tool, to its judgement of the result. A caller that decides by a check
// of its own whether to eject (is this the pedal's volume?) holds it from that check on, so that
// no other eject changes what it checked; the same thread may take it again.
[[nodiscard]] std::unique_lock<std::recursive_mutex> eject_turn();

// Ejects the volume with the system's tool, found in the absolute folders of the search path:
// diskutil on macOS; on Linux udisksctl for the block device mounted there (unmount only) when
// that device is mounted nowhere else, otherwise umount of the mount point. A path that
// es_volumen_montado does not accept, or whose folder is no mount point once its links are
// followed, is refused without running anything.
// The volume is the mount seen at the path when eject is called, judged at its mount point with
// every link followed. Under eject_turn it is looked at again: gone already (another eject took
// it meanwhile) is success without running anything; another disk mounted over it since is a
// failure, and that disk is not touched. Success is a tool that exits with 0 and that mount gone;
// what the tool left running in its process group is ended before the judgement. A tool still
// running at `time_limit` is ended (with whatever it started) and reaped, and answers
// eject_timed_out.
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
