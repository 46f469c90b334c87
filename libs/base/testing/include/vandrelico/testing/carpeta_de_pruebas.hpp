// Scratch folders for tests: a fresh, empty folder per call, under VANDRELICO_TEST_TMP (CTest
// points it into the build tree) or else the system's temporary folder. The name carries the
// process id, a counter and the running test's name, so parallel test processes never share one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vandrelico::testing {

// `en`, when given, is where the folder goes instead.
inline std::filesystem::path carpeta_de_pruebas(std::string_view prefijo,
                                                const std::filesystem::path& en = {}) {
  namespace fs = std::filesystem;
  const char* base = std::getenv("VANDRELICO_TEST_TMP");
  fs::path raiz = !en.empty() ? en : base ? fs::path(base) : fs::temp_directory_path();
  static int n = 0;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string nombre = info ? std::string(info->test_suite_name()) + "." + info->name() : "x";
  for (auto& c : nombre) {
    if (c == '/') c = '_';
  }
  fs::path p = raiz / (std::string(prefijo) + "-" + std::to_string(::getpid()) + "-" +
                       std::to_string(n++) + "-" + nombre);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A scratch folder removed with everything in it when the object goes.
struct CarpetaDePruebas {
  std::filesystem::path ruta;
  explicit CarpetaDePruebas(std::string_view prefijo) : ruta(carpeta_de_pruebas(prefijo)) {}
  CarpetaDePruebas(const CarpetaDePruebas&) = delete;
  CarpetaDePruebas& operator=(const CarpetaDePruebas&) = delete;
  ~CarpetaDePruebas() {
    std::error_code ec;
    std::filesystem::remove_all(ruta, ec);
  }
};

}  // namespace vandrelico::testing
