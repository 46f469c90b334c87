// The platform's volume-attribute reply: a 32-bit length followed by the 16-byte volume UUID.
#include "volume_id/attr_reply.hpp"

#include <cstring>

#ifdef __APPLE__
#include <sys/attr.h>
#include <unistd.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <string>
#endif

namespace volume_id {

#ifdef __APPLE__

std::optional<std::vector<std::uint8_t>> system_attr_reply(const char* path) {
  attrlist request{};
  request.bitmapcount = ATTR_BIT_MAP_COUNT;
  request.volattr = ATTR_VOL_INFO | ATTR_VOL_UUID;
  std::vector<std::uint8_t> reply(64);
  if (::getattrlist(path, &request, reply.data(), reply.size(), 0) != 0) return std::nullopt;
  return reply;
}

#else

namespace {

std::vector<std::uint8_t> shaped_reply(const std::array<std::uint8_t, 16>& uuid) {
  std::vector<std::uint8_t> reply(4 + 16);
  std::uint32_t length = static_cast<std::uint32_t>(reply.size());
  std::memcpy(reply.data(), &length, sizeof length);
  std::memcpy(reply.data() + 4, uuid.data(), uuid.size());
  return reply;
}

// udev names a link in /dev/disk/by-uuid after each block device's filesystem UUID (the FAT
// serial for the pedal), which survives unplugging, unlike the device number. Finding it this way
// needs no libblkid and no privileges.
std::optional<std::array<std::uint8_t, 16>> uuid_of_block_device(dev_t device) {
  const std::string folder = "/dev/disk/by-uuid";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::array<std::uint8_t, 16>> found;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat target {};
    if (::stat((folder + "/" + name).c_str(), &target) != 0) continue;
    if (!S_ISBLK(target.st_mode) || target.st_rdev != device) continue;
    found = uuid_bytes_from_name(name);
    if (found) break;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> system_attr_reply(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return std::nullopt;
  if (auto uuid = uuid_of_block_device(st.st_dev)) return shaped_reply(*uuid);
  // Last resort for volumes without a block device UUID (network, overlay or virtual file
  // systems): the file system id. It may change between mounts, which a caller sees as another
  // volume — the cautious mistake. A zero id (tmpfs and the like) decodes as no UUID.
  struct statfs fs {};
  if (::statfs(path, &fs) != 0) return std::nullopt;
  std::array<std::uint8_t, 16> uuid{};
  static_assert(sizeof fs.f_fsid <= 16);
  std::memcpy(uuid.data() + 16 - sizeof fs.f_fsid, &fs.f_fsid, sizeof fs.f_fsid);
  return shaped_reply(uuid);
}

#endif

}  // namespace volume_id
