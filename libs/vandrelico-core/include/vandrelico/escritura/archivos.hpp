// The file primitives with which every file on the pedal's volume is written, read and moved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "vandrelico/descriptor.hpp"
#include "vandrelico/escritura/errores.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::escritura {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view kSufijoTemporal = ".vandrelico-tmp";
inline constexpr std::string_view kSufijoViejo = ".vandrelico-old";

// The destination's full name followed by ".vandrelico-tmp", in the destination's folder.
std::filesystem::path ruta_temporal(const std::filesystem::path& destino);

// An open file descriptor, closed when it goes out of scope.
using Descriptor = vandrelico::Descriptor;

// Creates or truncates a file for writing, never through a symbolic link: the open itself
// refuses a link (O_NOFOLLOW), so a link planted after any check cannot redirect the write. It
// never blocks: anything but a regular file at that name (a FIFO, a socket, a device, a folder)
// is refused, judged on the open descriptor.
Result<Descriptor, WriteError> crear_desde_cero(const std::filesystem::path& ruta);

// Whether a name may be taken by a file of the write (by creating it or renaming onto it): free,
// or a regular file. A symbolic link is `WriteError::Symlink`, anything else `WriteError::Io`.
Result<void, WriteError> sitio_para_archivo(const std::filesystem::path& ruta);
// The error given for something at a file's name that is not a regular file.
std::error_code no_es_un_archivo(bool es_carpeta);

// Writes every byte (retrying interrupted writes); a write that accepts nothing is a failure.
std::error_code escribir_todo(const Descriptor& archivo, const std::filesystem::path& ruta,
                              std::span<const std::uint8_t> bytes);
// Copies the rest of `origen` into `destino` (in the kernel where it can).
std::error_code copiar_contenido(const Descriptor& origen, const Descriptor& destino,
                                 const std::filesystem::path& ruta_destino);
// Asks the file system to set aside `bytes` for a file about to be written, without changing its
// size: files written at the same time then each lie in one piece instead of interleaved (on the
// pedal's FAT volume above all). A hint only; nothing happens where the system offers none.
void reservar(const Descriptor& archivo, std::uint64_t bytes);
// Asks the system to start writing a file's data to the device without waiting for it, so that
// a later sync finds less to do; a hint only.
void empezar_a_volcar(const Descriptor& archivo);
// Flushes a file all the way to the device, repeated while interrupted. Then the file's pages
// leave the system's cache, so the next read of it (the re-read that checks what was written)
// comes from the device and not from memory.
std::error_code sincronizar(const Descriptor& archivo, const std::filesystem::path& ruta);
// Drops a file's cached pages that are already on the device; a hint, never fails.
void soltar_cache(const Descriptor& archivo);

// Writes a file from scratch and syncs it.
Result<void, WriteError> escribir_temporal(const std::filesystem::path& ruta,
                                           std::span<const std::uint8_t> bytes);

// Opens, flushes and closes a folder; every failure is ignored.
void sincronizar_carpeta(const std::filesystem::path& carpeta);
// The same, telling whether the flush was done.
bool intentar_sincronizar_carpeta(const std::filesystem::path& carpeta);

std::error_code renombrar(const std::filesystem::path& desde, const std::filesystem::path& hacia);
std::error_code borrar(const std::filesystem::path& ruta);  // a file, or an empty folder
// The same two acts on names in a folder already open (`carpeta`), so that nothing on the way to
// it is looked up again; the seam is told the paths `ruta` and `hacia_ruta` they stand for.
std::error_code borrar_en(int carpeta, const std::string& nombre, const std::filesystem::path& ruta);
std::error_code renombrar_en(int carpeta, const std::string& desde, const std::string& hacia,
                             const std::filesystem::path& ruta, const std::filesystem::path& hacia_ruta);
// Removes the name only when it is a regular file: whatever else sits under one of the write's
// names was not made by it. True when a file was removed.
bool borrar_si_es_archivo(const std::filesystem::path& ruta);
// Creates a folder and its missing parents (permission bits 0o777 before the creation mask),
// flushing each parent after the folder made in it, so the new entry survives a power loss.
// `creadas` gets the folders made, outermost first. With `por_sincronizar`, the parents to flush
// are added there instead (each once), for a caller that makes many folders in one parent.
std::error_code crear_carpetas(const std::filesystem::path& carpeta,
                               std::vector<std::filesystem::path>* creadas = nullptr,
                               std::vector<std::filesystem::path>* por_sincronizar = nullptr);

// Opens a file for reading only when it is a regular file (following links), without blocking
// on a FIFO or a device that sits at its name.
Result<Descriptor, std::error_code> abrir_para_leer(const std::filesystem::path& ruta);
// Reads a whole regular file; a larger file than `tope` bytes is refused (EFBIG).
Result<Bytes, std::error_code> leer_archivo(const std::filesystem::path& ruta,
                                            std::uint64_t tope = UINT64_MAX);
// The same, read from the device: the file's cached pages are dropped first. For the checks of
// what the write put on the volume.
Result<Bytes, std::error_code> releer_del_dispositivo(const std::filesystem::path& ruta);

}  // namespace vandrelico::escritura
