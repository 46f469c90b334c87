// File helpers of the workspace's own writes: the private temporary folder and files created
// without following links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "vandrelico/frontera/importar.hpp"

namespace vandrelico::frontera {

namespace fs = std::filesystem;

namespace {
std::error_code de_errno(int e) { return std::error_code(e, std::generic_category()); }
}  // namespace

fs::path carpeta_temporal_del_proceso() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  return base / ("vandrelico-import-" + std::to_string(::getpid()));
}

std::error_code preparar_carpeta_privada(const fs::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) {
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return ec;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return de_errno(errno);
  // The folder sits in a shared place: whatever is at its name must be ours before anything is
  // written into it. Opening without following a link pins the object that is checked.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return de_errno(errno);
  escritura::Descriptor carpeta(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return de_errno(errno);
  if (!S_ISDIR(st.st_mode)) return de_errno(ENOTDIR);
  if (st.st_uid != ::geteuid()) return de_errno(EPERM);
  if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) return de_errno(errno);
  return {};
}

Result<escritura::Descriptor, std::error_code> crear_sin_enlaces(const fs::path& path,
                                                                 unsigned mode) {
  // Unlinking first replaces a link (or anything else) planted at the name instead of writing
  // through it; O_EXCL with O_NOFOLLOW then refuses anything that appears in between.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
    return err(de_errno(errno));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return err(de_errno(errno));
  return escritura::Descriptor(fd);
}

Result<std::uint64_t, FalloDeCopia> copiar_sin_enlaces(const fs::path& source, const fs::path& dest,
                                                       unsigned mode, bool sync) {
  auto origen = escritura::abrir_para_leer(source);
  if (!origen) return err(FalloDeCopia{source, origen.error(), true});
  auto destino = crear_sin_enlaces(dest, mode);
  if (!destino) return err(FalloDeCopia{dest, destino.error()});

  constexpr std::size_t kBloque = 1 << 20;
  // A copy that will be synced starts going to the device while it is still being written, so
  // the sync at the end waits for little more than its last blocks.
  constexpr std::uint64_t kVolcarCada = 8 << 20;
  auto buf = std::make_unique<std::uint8_t[]>(kBloque);
  std::uint64_t copiados = 0;
  for (;;) {
    ssize_t n = ::read(origen->get(), buf.get(), kBloque);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(FalloDeCopia{source, de_errno(errno)});
    }
    if (n == 0) break;
    const std::span<const std::uint8_t> trozo(buf.get(), static_cast<std::size_t>(n));
    if (auto e = escritura::escribir_todo(*destino, dest, trozo)) return err(FalloDeCopia{dest, e});
    copiados += static_cast<std::uint64_t>(n);
    if (sync && copiados % kVolcarCada < static_cast<std::uint64_t>(n)) {
      escritura::empezar_a_volcar(*destino);
    }
  }
  if (sync) {
    if (auto e = escritura::sincronizar(*destino, dest)) return err(FalloDeCopia{dest, e});
#ifdef __linux__
    // A synced copy is read back next to check what the device stored (the sync dropped its
    // pages): ask for the whole file now, in large requests, rather than as the reads come.
    (void)::posix_fadvise(destino->get(), 0, 0, POSIX_FADV_WILLNEED);
#endif
  }
  return copiados;
}

void anticipar_lectura(const fs::path& path) {
#ifdef __linux__
  auto d = escritura::abrir_para_leer(path);
  if (d) (void)::posix_fadvise(d->get(), 0, 0, POSIX_FADV_WILLNEED);
#else
  (void)path;
#endif
}

}  // namespace vandrelico::frontera
