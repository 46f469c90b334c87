// File helpers of the workspace's own writes and reads, shared by its source files only: the
// private temporary folder, files created without following links, and package folders walked
// without following links.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "vandrelico/escritura/archivos.hpp"
#include "vandrelico/escritura/volumen.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::frontera {

// The private folder of this process inside the system's temporary folder, where converted
// imports and audio set aside by a package save are kept.
std::filesystem::path carpeta_temporal_del_proceso();

// Creates the private temporary folder (mode 0700) when missing. Refused unless it is a real
// folder owned by this user; group and other permissions are taken away.
std::error_code preparar_carpeta_privada(const std::filesystem::path& folder);

// Creates or replaces a file for writing without ever following a link at its name: whatever
// stands there is unlinked first and the file is created exclusively.
Result<escritura::Descriptor, std::error_code> crear_sin_enlaces(const std::filesystem::path& path,
                                                                 unsigned mode);

// Copies a file through crear_sin_enlaces; the error names the side that failed.
struct FalloDeCopia {
  std::filesystem::path path;
  std::error_code error;
  bool al_abrir_el_origen = false;  // the source could not be opened: nothing was created
};
Result<std::uint64_t, FalloDeCopia> copiar_sin_enlaces(const std::filesystem::path& source,
                                                       const std::filesystem::path& dest,
                                                       unsigned mode, bool sync);
// The same from a source already open (read on from where it stands), named `source` in errors.
Result<std::uint64_t, FalloDeCopia> copiar_sin_enlaces(const escritura::Descriptor& origen,
                                                       const std::filesystem::path& source,
                                                       const std::filesystem::path& dest,
                                                       unsigned mode, bool sync);

// A path and why it could not be used.
struct FalloDeRuta {
  std::filesystem::path path;
  std::error_code error;
};

// The first symbolic link inside `paquete` (the folder itself included), walking down without
// following links; folders and entries that cannot be read are skipped. None when there is none
// or the folder does not exist.
std::optional<std::filesystem::path> primer_enlace(const std::filesystem::path& paquete);

// `paquete`/`rel` as a chain of real folders, each looked at without following links right before
// it is used; with `crear`, missing ones are made. A link, or anything but a folder, is refused
// with the path it stands at.
Result<void, FalloDeRuta> carpeta_sin_enlaces(const std::filesystem::path& paquete,
                                              const std::filesystem::path& rel, bool crear);

// One entry of a folder, with its own metadata (links not followed).
struct Entrada {
  std::string name;
  struct stat st;
};
// The entries of a folder whose metadata can be read; "." and ".." left out. An entry that cannot
// be read is skipped. Fails only when the folder cannot be opened (a link at its name included).
Result<std::vector<Entrada>, std::error_code> listar(const std::filesystem::path& carpeta);

// Removes a folder with what is in it: regular files and real folders only, never a link (a folder
// holding one stays). Goes on past what it cannot remove; the first failure is returned.
Result<void, FalloDeRuta> borrar_carpeta(const std::filesystem::path& carpeta);

// The first of the pedal folder's four databases that is larger than a database can be, before
// anything reads it whole.
std::optional<std::filesystem::path> rc0_demasiado_grande(const std::filesystem::path& pedal_folder);

}  // namespace vandrelico::frontera
