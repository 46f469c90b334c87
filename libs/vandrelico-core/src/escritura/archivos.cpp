#include "vandrelico/escritura/archivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include "vandrelico/escritura/pruebas.hpp"

namespace vandrelico::escritura {

namespace {

// Set by tests between writes, read by the write's threads: atomics, so that a thread started
// after the set sees it.
std::atomic<Interceptor*> g_interceptor{nullptr};
std::atomic<puntos_de_prueba::Gancho> g_gancho{nullptr};
std::atomic<unsigned> g_hilos{0};
// One seam call at a time, whichever thread of a write makes it; a test's interceptor may itself
// call a primitive.
std::recursive_mutex g_costura;

}  // namespace

PasoPorLaCostura::PasoPorLaCostura(Accion accion, const std::filesystem::path& ruta) {
  Interceptor* i = g_interceptor.load(std::memory_order_acquire);
  if (!i) return;
  g_costura.lock();
  try {
    error_ = i->antes(accion, ruta);
  } catch (...) {
    g_costura.unlock();  // no destructor runs for an object never built
    throw;
  }
  retenida_ = true;
}

PasoPorLaCostura::PasoPorLaCostura(const std::filesystem::path& desde,
                                   const std::filesystem::path& hacia) {
  Interceptor* i = g_interceptor.load(std::memory_order_acquire);
  if (!i) return;
  g_costura.lock();
  try {
    error_ = i->antes_de_renombrar(desde, hacia);
  } catch (...) {
    g_costura.unlock();
    throw;
  }
  retenida_ = true;
}

PasoPorLaCostura::~PasoPorLaCostura() {
  if (retenida_) g_costura.unlock();
}

void instalar_interceptor(Interceptor* interceptor) {
  g_interceptor.store(interceptor, std::memory_order_release);
}

namespace puntos_de_prueba {
void instalar(Gancho gancho) { g_gancho.store(gancho, std::memory_order_release); }
void pasar(Paso paso) {
  Gancho g = g_gancho.load(std::memory_order_acquire);
  if (!g) return;
  std::lock_guard<std::recursive_mutex> lk(g_costura);
  g(paso);
}
void pedir_hilos(unsigned hilos) { g_hilos.store(hilos, std::memory_order_relaxed); }
unsigned hilos_pedidos() { return g_hilos.load(std::memory_order_relaxed); }
}  // namespace puntos_de_prueba

std::filesystem::path ruta_temporal(const std::filesystem::path& destino) {
  std::filesystem::path t = destino;
  t += std::string(kSufijoTemporal);
  return t;
}

std::error_code no_es_un_archivo(bool es_carpeta) {
  return de_errno(es_carpeta ? EISDIR : EINVAL);
}

Result<void, WriteError> sitio_para_archivo(const std::filesystem::path& ruta) {
  struct stat st;
  if (::lstat(ruta.c_str(), &st) != 0) return {};  // free, or the operation itself will say why not
  if (S_ISLNK(st.st_mode)) return err(WriteError(WriteError::Symlink{ruta}));
  if (!S_ISREG(st.st_mode)) {
    return err(WriteError(WriteError::Io{ruta, no_es_un_archivo(S_ISDIR(st.st_mode))}));
  }
  return {};
}

Result<Descriptor, WriteError> crear_desde_cero(const std::filesystem::path& ruta) {
  const PasoPorLaCostura paso(Accion::Crear, ruta);
  if (int e = paso.error()) {
    return err(WriteError(WriteError::Io{ruta, de_errno(e)}));
  }
  // Look first, so that a device or a FIFO is not even opened; the descriptor is checked again
  // below, since the name may change in between.
  struct stat st;
  if (::lstat(ruta.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return err(WriteError(WriteError::Io{ruta, no_es_un_archivo(S_ISDIR(st.st_mode))}));
  }
  // O_NONBLOCK: opening a FIFO for writing fails at once instead of waiting for a reader.
  auto abierto = open_at(AT_FDCWD, ruta.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (!abierto) {
    // O_NOFOLLOW answers ELOOP for a link in the last component; a loop further up the path
    // gives ELOOP too, so look before calling it a link.
    if (abierto.error() == std::errc::too_many_symbolic_link_levels && ::lstat(ruta.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      return err(WriteError(WriteError::Symlink{ruta}));
    }
    return err(WriteError(WriteError::Io{ruta, abierto.error()}));
  }
  Descriptor d = std::move(*abierto);
  const int fd = d.get();
  if (::fstat(fd, &st) != 0) return err(WriteError(WriteError::Io{ruta, de_errno(errno)}));
  if (!S_ISREG(st.st_mode)) {
    return err(WriteError(WriteError::Io{ruta, no_es_un_archivo(S_ISDIR(st.st_mode))}));
  }
  // Writes to a regular file never block; clear the flag so nothing else sees it.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef __APPLE__
  // What the write puts on the volume is not kept in memory, so its re-read reaches the device.
  (void)::fcntl(fd, F_NOCACHE, 1);
#endif
  return d;
}

std::error_code escribir_todo(const Descriptor& archivo, const std::filesystem::path& ruta,
                              std::span<const std::uint8_t> bytes) {
  const PasoPorLaCostura paso(Accion::Escribir, ruta);
  if (int e = paso.error()) return de_errno(e);
  std::size_t hecho = 0;
  while (hecho < bytes.size()) {
    ssize_t n = ::write(archivo.get(), bytes.data() + hecho, bytes.size() - hecho);
    if (n < 0) {
      if (errno == EINTR) continue;
      return de_errno(errno);
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    hecho += static_cast<std::size_t>(n);
  }
  return {};
}

std::error_code copiar_contenido(const Descriptor& origen, const Descriptor& destino,
                                 const std::filesystem::path& ruta_destino) {
  const PasoPorLaCostura paso(Accion::Escribir, ruta_destino);
  if (int e = paso.error()) return de_errno(e);
#ifdef __linux__
  for (;;) {
    ssize_t n = ::copy_file_range(origen.get(), nullptr, destino.get(), nullptr, 1 << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Not offered between these files (another file system, an old kernel): copy by hand,
    // from where the kernel stopped.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      return de_errno(errno);
    }
    break;
  }
#endif
  constexpr std::size_t kBloque = 1 << 20;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kBloque]);  // only bytes read are written
  for (;;) {
    ssize_t n = ::read(origen.get(), buf.get(), kBloque);
    if (n < 0) {
      if (errno == EINTR) continue;
      return de_errno(errno);
    }
    if (n == 0) return {};
    if (auto e = escribir_todo(destino, ruta_destino, {buf.get(), static_cast<std::size_t>(n)})) {
      return e;
    }
  }
}

void reservar(const Descriptor& archivo, std::uint64_t bytes) {
  if (bytes == 0) return;
#ifdef __linux__
  // The system call itself: the C library's fallback would write zeros where it is not offered.
  (void)::fallocate(archivo.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
#elif defined(__APPLE__)
  fstore_t reserva{F_ALLOCATECONTIG | F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(bytes), 0};
  if (::fcntl(archivo.get(), F_PREALLOCATE, &reserva) != 0) {
    reserva.fst_flags = F_ALLOCATEALL;  // not in one piece: at least set aside
    (void)::fcntl(archivo.get(), F_PREALLOCATE, &reserva);
  }
#else
  (void)archivo;
#endif
}

void empezar_a_volcar(const Descriptor& archivo) {
#ifdef __linux__
  (void)::sync_file_range(archivo.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)archivo;
#endif
}

std::error_code sincronizar(const Descriptor& archivo, const std::filesystem::path& ruta) {
  const PasoPorLaCostura paso(Accion::Sincronizar, ruta);
  if (int e = paso.error()) return de_errno(e);
  int r;
  do {
#ifdef __APPLE__
    // fsync on macOS stops at the drive's cache; only F_FULLFSYNC reaches the medium.
    r = ::fcntl(archivo.get(), F_FULLFSYNC);
#else
    r = ::fsync(archivo.get());
#endif
  } while (r != 0 && errno == EINTR);
  if (r != 0) return de_errno(errno);
  soltar_cache(archivo);
  return {};
}

void soltar_cache(const Descriptor& archivo) {
#ifdef __linux__
  // Only clean pages are dropped, and after a sync every page of the file is clean.
  (void)::posix_fadvise(archivo.get(), 0, 0, POSIX_FADV_DONTNEED);
#elif defined(__APPLE__)
  (void)::fcntl(archivo.get(), F_NOCACHE, 1);
#else
  (void)archivo;
#endif
}

Result<void, WriteError> escribir_temporal(const std::filesystem::path& ruta,
                                           std::span<const std::uint8_t> bytes) {
  auto archivo = crear_desde_cero(ruta);
  if (!archivo) return err(std::move(archivo).error());
  if (auto e = escribir_todo(*archivo, ruta, bytes)) return err(WriteError(WriteError::Io{ruta, e}));
  if (auto e = sincronizar(*archivo, ruta)) return err(WriteError(WriteError::Io{ruta, e}));
  return {};
}

bool intentar_sincronizar_carpeta(const std::filesystem::path& carpeta) {
  int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  Descriptor d(fd);
  return !sincronizar(d, carpeta);
}

void sincronizar_carpeta(const std::filesystem::path& carpeta) {
  (void)intentar_sincronizar_carpeta(carpeta);
}

std::error_code renombrar(const std::filesystem::path& desde, const std::filesystem::path& hacia) {
  const PasoPorLaCostura paso(desde, hacia);
  if (int e = paso.error()) return de_errno(e);
  if (::rename(desde.c_str(), hacia.c_str()) != 0) return de_errno(errno);
  return {};
}

std::error_code borrar(const std::filesystem::path& ruta) {
  const PasoPorLaCostura paso(Accion::Borrar, ruta);
  if (int e = paso.error()) return de_errno(e);
  if (::remove(ruta.c_str()) != 0) return de_errno(errno);
  return {};
}

std::error_code borrar_en(int carpeta, const std::string& nombre, const std::filesystem::path& ruta) {
  const PasoPorLaCostura paso(Accion::Borrar, ruta);
  if (int e = paso.error()) return de_errno(e);
  if (::unlinkat(carpeta, nombre.c_str(), 0) != 0) return de_errno(errno);
  return {};
}

std::error_code renombrar_en(int carpeta, const std::string& desde, const std::string& hacia,
                             const std::filesystem::path& ruta, const std::filesystem::path& hacia_ruta) {
  const PasoPorLaCostura paso(ruta, hacia_ruta);
  if (int e = paso.error()) return de_errno(e);
  if (::renameat(carpeta, desde.c_str(), carpeta, hacia.c_str()) != 0) return de_errno(errno);
  return {};
}

bool borrar_si_es_archivo(const std::filesystem::path& ruta) {
  struct stat st;
  if (::lstat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !borrar(ruta);
}

std::error_code crear_carpetas(const std::filesystem::path& carpeta,
                               std::vector<std::filesystem::path>* creadas,
                               std::vector<std::filesystem::path>* por_sincronizar) {
  std::vector<std::filesystem::path> faltan;  // innermost first
  for (std::filesystem::path p = carpeta; !p.empty();) {
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0) break;
    if (errno != ENOENT) return de_errno(errno);
    faltan.push_back(p);
    auto padre = p.parent_path();
    if (padre == p) break;
    p = std::move(padre);
  }
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it) {
    {
      const PasoPorLaCostura paso(Accion::CrearCarpeta, *it);
      if (int e = paso.error()) return de_errno(e);
      if (::mkdir(it->c_str(), 0777) != 0) {
        if (errno == EEXIST) continue;  // made by someone else meanwhile
        return de_errno(errno);
      }
    }
    if (creadas) creadas->push_back(*it);
    // The new entry lives in its parent: only the parent's flush makes it durable.
    const auto padre = it->parent_path();
    if (!por_sincronizar) {
      sincronizar_carpeta(padre);
    } else if (std::find(por_sincronizar->begin(), por_sincronizar->end(), padre) ==
               por_sincronizar->end()) {
      por_sincronizar->push_back(padre);
    }
  }
  return {};
}

Result<Descriptor, std::error_code> abrir_para_leer(const std::filesystem::path& ruta) {
  return open_regular_file(AT_FDCWD, ruta.c_str());
}

namespace {

Result<Bytes, std::error_code> leer_todo(const Descriptor& d, std::uint64_t tope) {
  struct stat st;
  if (::fstat(d.get(), &st) != 0) return err(de_errno(errno));
  if (static_cast<std::uint64_t>(st.st_size) > tope) return err(de_errno(EFBIG));
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(d.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(de_errno(errno));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > tope) return err(de_errno(EFBIG));
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

}  // namespace

Result<Bytes, std::error_code> leer_archivo(const std::filesystem::path& ruta, std::uint64_t tope) {
  auto d = abrir_para_leer(ruta);
  if (!d) return err(d.error());
  return leer_todo(*d, tope);
}

Result<Bytes, std::error_code> releer_del_dispositivo(const std::filesystem::path& ruta) {
  auto d = abrir_para_leer(ruta);
  if (!d) return err(d.error());
  soltar_cache(*d);
  return leer_todo(*d, UINT64_MAX);
}

}  // namespace vandrelico::escritura
