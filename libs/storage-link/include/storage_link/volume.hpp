// Finding, testing and ejecting the pedal's storage volume.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "storage_link/link.hpp"

namespace storage_link {

// Where the system mounts removable volumes: "/Volumes" on macOS, "/media/<login name>" (udisks)
// on Linux.
std::filesystem::path volumes_folder();

// volumes_root/label when volumes_root/label/marker is a folder (links followed), else none.
std::optional<std::filesystem::path> find_volume(
    std::string_view label, std::string_view marker,
    const std::filesystem::path& volumes_root = volumes_folder());

// Whether `path` is a volume mounted directly in volumes_root: a folder on another device than
// volumes_root.
bool es_volumen_montado(const std::filesystem::path& path,
                        const std::filesystem::path& volumes_root = volumes_folder());

// Ejects the volume with the system tool (diskutil on macOS, umount on Linux) found on the
// search path. A path that es_volumen_montado does not accept is refused without running it.
vandrelico::Result<void, LinkError> eject(
    const std::filesystem::path& path, const std::filesystem::path& volumes_root = volumes_folder());

}  // namespace storage_link
