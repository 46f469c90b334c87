// An open file descriptor that closes itself, and the one way a file is opened for reading: only
// a regular file, judged on the open descriptor, never blocking on a FIFO or a device at its name.
// Shared by the layers that read files (the pedal's audio and databases, packages, imports).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "vandrelico/result.hpp"

namespace vandrelico {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool abierto() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A system error number as an error code.
inline std::error_code de_errno(int e) { return std::error_code(e, std::generic_category()); }

// openat(2), tried again when a signal interrupts it: the descriptor, or the system's error.
inline Result<Descriptor, std::error_code> open_at(int dir_fd, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir_fd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(de_errno(errno));
  return Descriptor(fd);
}

// Opens `name` (relative to the folder `dir_fd`, or AT_FDCWD) for reading, with `extra_flags`
// added (O_NOFOLLOW, say). Anything but a regular file is refused on the open descriptor: a
// folder with EISDIR, anything else with EINVAL.
inline Result<Descriptor, std::error_code> open_regular_file(int dir_fd, const char* name,
                                                             int extra_flags = 0) {
  // O_NONBLOCK: a FIFO at the name does not hold the open waiting for a writer.
  auto opened = open_at(dir_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extra_flags);
  if (!opened) return err(opened.error());
  Descriptor d = std::move(*opened);
  const int fd = d.get();
  struct stat st;
  if (::fstat(fd, &st) != 0) return err(de_errno(errno));
  if (S_ISDIR(st.st_mode)) return err(de_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) return err(de_errno(EINVAL));
  // Reads of a regular file never block; clear the flag so nothing else sees it.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef __APPLE__
  (void)::fcntl(fd, F_NOCACHE, 1);  // reads of a volume reach the device, not the cache
#endif
  return d;
}

}  // namespace vandrelico
