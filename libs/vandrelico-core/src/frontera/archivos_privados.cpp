// File helpers of the workspace's own writes: the private temporary folder, files created without
// following links, and package folders walked without following links.
#include "archivos_privados.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "limites.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace vandrelico::frontera {

namespace fs = std::filesystem;

namespace {

// The path without a trailing separator, so that looking at it never follows a link at its end.
fs::path sin_separador_final(const fs::path& p) {
  if (!p.has_filename() && p.has_relative_path()) return p.parent_path();
  return p;
}

void buscar_enlace(const fs::path& carpeta, std::optional<fs::path>& hallado) {
  auto entradas = listar(carpeta);
  if (!entradas) return;  // a folder that cannot be read is skipped
  for (const Entrada& e : *entradas) {
    if (hallado) return;
    if (S_ISLNK(e.st.st_mode)) {
      hallado = carpeta / e.name;
    } else if (S_ISDIR(e.st.st_mode)) {
      buscar_enlace(carpeta / e.name, hallado);
    }
  }
}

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
  const escritura::PasoPorLaCostura paso(escritura::Accion::Crear, path);
  if (int e = paso.error()) return err(de_errno(e));
  // Unlinking first replaces a link (or anything else) planted at the name instead of writing
  // through it; O_EXCL with O_NOFOLLOW then refuses anything that appears in between.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) {
    return err(de_errno(errno));
  }
  return open_at(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 static_cast<mode_t>(mode));
}

Result<std::uint64_t, FalloDeCopia> copiar_sin_enlaces(const fs::path& source, const fs::path& dest,
                                                       unsigned mode, bool sync) {
  auto origen = escritura::abrir_para_leer(source);
  if (!origen) return err(FalloDeCopia{source, origen.error(), true});
  return copiar_sin_enlaces(*origen, source, dest, mode, sync);
}

Result<std::uint64_t, FalloDeCopia> copiar_sin_enlaces(const escritura::Descriptor& origen, const fs::path& source,
                                                       const fs::path& dest, unsigned mode, bool sync) {
  auto destino = crear_sin_enlaces(dest, mode);
  if (!destino) return err(FalloDeCopia{dest, destino.error()});

  if (sync) {
    struct stat st;
    if (::fstat(origen.get(), &st) == 0) escritura::reservar(*destino, static_cast<std::uint64_t>(st.st_size));
  }
  constexpr std::size_t kBloque = 1 << 20;
  // A copy that will be synced starts going to the device while it is still being written, so
  // the sync at the end waits for little more than its last blocks.
  constexpr std::uint64_t kVolcarCada = 8 << 20;
  auto buf = std::make_unique<std::uint8_t[]>(kBloque);
  std::uint64_t copiados = 0;
  for (;;) {
    ssize_t n = ::read(origen.get(), buf.get(), kBloque);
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

Result<std::vector<Entrada>, std::error_code> listar(const fs::path& carpeta) {
  // Opened without following a link at its own name: the caller has looked at it already.
  int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return err(de_errno(errno));
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int e = errno;
    ::close(fd);
    return err(de_errno(e));
  }
  std::unique_ptr<DIR, int (*)(DIR*)> cerrar(dir, ::closedir);
  std::vector<Entrada> out;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (!d) break;  // the end, or a folder that cannot be read further: what was read stands
    const std::string nombre = d->d_name;
    if (nombre == "." || nombre == "..") continue;
    Entrada e{nombre, {}};
    if (::fstatat(::dirfd(dir), d->d_name, &e.st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<fs::path> primer_enlace(const fs::path& paquete) {
  const fs::path raiz = sin_separador_final(paquete);
  struct stat st;
  if (::lstat(raiz.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return raiz;
  std::optional<fs::path> hallado;
  if (S_ISDIR(st.st_mode)) buscar_enlace(raiz, hallado);
  return hallado;
}

Result<void, FalloDeRuta> carpeta_sin_enlaces(const fs::path& paquete, const fs::path& rel,
                                              bool crear) {
  fs::path actual = sin_separador_final(paquete);
  auto mirar_una = [&](const fs::path& p) -> Result<void, FalloDeRuta> {
    struct stat st;
    if (crear && ::lstat(p.c_str(), &st) != 0) {
      const escritura::PasoPorLaCostura paso(escritura::Accion::CrearCarpeta, p);
      if (int e = paso.error()) return err(FalloDeRuta{p, de_errno(e)});
      if (::mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return err(FalloDeRuta{p, de_errno(errno)});
    }
    if (::lstat(p.c_str(), &st) != 0) return err(FalloDeRuta{p, de_errno(errno)});
    if (S_ISLNK(st.st_mode)) return err(FalloDeRuta{p, motivo(Motivo::Enlace)});
    if (!S_ISDIR(st.st_mode)) return err(FalloDeRuta{p, de_errno(ENOTDIR)});
    return {};
  };
  if (auto r = mirar_una(actual); !r) return r;
  for (const auto& c : rel) {
    if (c.empty() || c == ".") continue;
    actual /= c;
    if (auto r = mirar_una(actual); !r) return r;
  }
  return {};
}

Result<void, FalloDeRuta> borrar_carpeta(const fs::path& carpeta) {
  std::optional<FalloDeRuta> primero;
  auto anotar = [&](const fs::path& p, std::error_code ec) {
    if (!primero) primero = FalloDeRuta{p, ec};
  };
  if (auto entradas = listar(carpeta); entradas.ok()) {
    for (const Entrada& e : *entradas) {
      const fs::path ruta = carpeta / e.name;
      if (S_ISDIR(e.st.st_mode)) {
        if (auto r = borrar_carpeta(ruta); !r) anotar(r.error().path, r.error().error);
      } else if (S_ISREG(e.st.st_mode)) {
        if (auto ec = escritura::borrar(ruta)) anotar(ruta, ec);
      } else {
        anotar(ruta, S_ISLNK(e.st.st_mode) ? motivo(Motivo::Enlace) : de_errno(EPERM));
      }
    }
  }
  if (::rmdir(carpeta.c_str()) != 0) anotar(carpeta, de_errno(errno));
  if (primero) return err(std::move(*primero));
  return {};
}

std::optional<fs::path> rc0_demasiado_grande(const fs::path& pedal_folder) {
  for (std::string_view nombre : escritura::kArchivosRc0) {
    const fs::path ruta = pedal_folder / escritura::kCarpetaDatos / nombre;
    struct stat st;
    // Followed like the read that comes after; what cannot be looked at fails there.
    if (::stat(ruta.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kTopeRc0) {
      return ruta;
    }
  }
  return std::nullopt;
}

}  // namespace vandrelico::frontera
