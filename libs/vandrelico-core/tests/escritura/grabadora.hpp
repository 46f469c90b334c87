// The recording of a write's volume-changing calls through the file primitives' seam, and the
// power-loss model built on it: for each prefix of the calls, the folder as it would be if only
// folder entries flushed so far survived, with each file as last synced. Shared by the crash
// tests of the pedal write and of the package save.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vandrelico/escritura/pruebas.hpp"

namespace grabadora {

namespace fs = std::filesystem;
using vandrelico::escritura::Accion;
using vandrelico::escritura::Interceptor;
using vandrelico::escritura::instalar_interceptor;
using Bytes = std::vector<std::uint8_t>;

inline Bytes leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void escribir(const fs::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline const char* nombre_de(Accion a) {
  switch (a) {
    case Accion::Escribir: return "write";
    case Accion::Sincronizar: return "sync";
    case Accion::Renombrar: return "rename";
    case Accion::Borrar: return "remove";
    case Accion::Crear: return "create";
    case Accion::CrearCarpeta: return "mkdir";
  }
  return "?";
}

// The power-loss model. Files and folders are nodes, followed through renames by their path;
// a folder's durable entries are those it held at its last flush, a file's durable bytes those
// it held at its last sync (none: it comes back empty). The seam makes one call at a time, also
// when the write works on several files at once: the recording is the order in which the calls
// were made. Calls on paths outside the recorded folder (the sources of a copy, a temporary
// folder) change nothing in it and are kept out of the recording.
class Grabadora : public Interceptor {
 public:
  struct Llamada {
    Accion accion;
    fs::path ruta, destino;
  };

  explicit Grabadora(const fs::path& volumen) : raiz_(volumen) {
    raiz_id_ = nuevo(true);
    id_de_[raiz_.string()] = raiz_id_;
    inicial(raiz_, raiz_id_);
    instalar_interceptor(this);
  }
  ~Grabadora() override { instalar_interceptor(nullptr); }

  int antes(Accion a, const fs::path& ruta) override {
    if (!dentro(ruta)) return 0;
    Evento ev;
    const std::string r = ruta.string();
    switch (a) {
      case Accion::Crear:
        if (!id_de_.count(r)) id_de_[r] = nuevo(false);
        break;
      case Accion::CrearCarpeta: id_de_[r] = nuevo(true); break;
      case Accion::Borrar: id_de_.erase(r); break;
      case Accion::Sincronizar: {
        EXPECT_TRUE(id_de_.count(r)) << "a sync of something the write never made: " << r;
        ev.nodo = id_de_[r];
        if (fs::is_directory(ruta)) {
          ev.entradas = listar(ruta);
        } else {
          ev.bytes = leer(ruta);
        }
        break;
      }
      default: break;
    }
    llamadas.push_back({a, ruta, {}});
    eventos_.push_back(std::move(ev));
    return 0;
  }

  int antes_de_renombrar(const fs::path& desde, const fs::path& hacia) override {
    if (!dentro(desde) && !dentro(hacia)) return 0;
    EXPECT_TRUE(id_de_.count(desde.string())) << desde;
    id_de_[hacia.string()] = id_de_[desde.string()];
    id_de_.erase(desde.string());
    llamadas.push_back({Accion::Renombrar, desde, hacia});
    eventos_.push_back({});
    return 0;
  }

  // The volume after a power loss with the first `n` calls done, laid out at `destino`.
  void tras_apagon(std::size_t n, const fs::path& destino) const {
    auto entradas = entradas_iniciales_;
    auto bytes = bytes_iniciales_;
    for (std::size_t i = 0; i < n; ++i) {
      const Evento& ev = eventos_[i];
      if (ev.entradas) entradas[ev.nodo] = *ev.entradas;
      if (ev.bytes) bytes[ev.nodo] = *ev.bytes;
    }
    fs::create_directories(destino);
    poner(raiz_id_, destino, entradas, bytes);
  }

  std::vector<Llamada> llamadas;

 private:
  using Entradas = std::map<std::string, int>;
  struct Evento {
    int nodo = -1;
    std::optional<Entradas> entradas;
    std::optional<Bytes> bytes;
  };

  bool dentro(const fs::path& ruta) const {
    const std::string r = ruta.string(), raiz = raiz_.string();
    return r == raiz || (r.size() > raiz.size() && r.compare(0, raiz.size(), raiz) == 0 && r[raiz.size()] == '/');
  }

  int nuevo(bool carpeta) {
    es_carpeta_.push_back(carpeta);
    return static_cast<int>(es_carpeta_.size()) - 1;
  }

  void inicial(const fs::path& carpeta, int id) {
    Entradas e;
    for (const auto& h : fs::directory_iterator(carpeta)) {
      const bool dir = h.is_directory();
      const int hijo = nuevo(dir);
      id_de_[h.path().string()] = hijo;
      e[h.path().filename().string()] = hijo;
      if (dir) {
        inicial(h.path(), hijo);
      } else {
        bytes_iniciales_[hijo] = leer(h.path());
      }
    }
    entradas_iniciales_[id] = e;
  }

  // Every entry must be one the write made through the seam, or the model would miss it.
  Entradas listar(const fs::path& carpeta) const {
    Entradas e;
    for (const auto& h : fs::directory_iterator(carpeta)) {
      auto it = id_de_.find(h.path().string());
      EXPECT_NE(it, id_de_.end()) << "made outside the seam: " << h.path();
      if (it != id_de_.end()) e[h.path().filename().string()] = it->second;
    }
    return e;
  }

  void poner(int id, const fs::path& aqui, const std::map<int, Entradas>& entradas,
             const std::map<int, Bytes>& bytes) const {
    auto it = entradas.find(id);
    if (it == entradas.end()) return;  // a folder never flushed comes back empty
    for (const auto& [nombre, hijo] : it->second) {
      if (es_carpeta_[static_cast<std::size_t>(hijo)]) {
        fs::create_directory(aqui / nombre);
        poner(hijo, aqui / nombre, entradas, bytes);
      } else {
        auto b = bytes.find(hijo);
        escribir(aqui / nombre, b == bytes.end() ? Bytes{} : b->second);
      }
    }
  }

  fs::path raiz_;
  int raiz_id_ = 0;
  std::vector<bool> es_carpeta_;
  std::map<std::string, int> id_de_;
  std::map<int, Entradas> entradas_iniciales_;
  std::map<int, Bytes> bytes_iniciales_;
  std::vector<Evento> eventos_;
};

}  // namespace grabadora
