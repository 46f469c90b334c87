// The write is killed (_exit) at each named step in a child process; the folder it leaves must
// still be a sound pedal: every database whole and old or new, every WAV whole, and the marker
// diagnosed as the step predicts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "escena_de_choque.hpp"
#include "fixtures.hpp"
#include "vandrelico/escritura/par.hpp"
#include "vandrelico/escritura/pruebas.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vandrelico::escritura;
using puntos_de_prueba::Paso;
using S = InterruptedWriteState;
constexpr auto M = TargetPair::Memory;
constexpr auto Sy = TargetPair::System;

int g_objetivo = 0;  // the step at which the child ends itself
int g_vistos = 0;
int g_par = 0;       // 0 while the memory pair is written, 1 for the system pair

void morir_en_el_paso(Paso paso) {
  if (++g_vistos == g_objetivo) ::_exit(100 + g_par * 10 + static_cast<int>(paso));
}

const rc0_format::Rc0File& kMemoria = choque::memoria_nueva();
const rc0_format::Rc0File& kSistema = choque::sistema_nuevo();

struct Escenario : choque::Escena {
  std::map<std::string, Bytes> antes;  // every regular file before the write

  Escenario() { antes = archivos(); }

  std::map<std::string, Bytes> archivos() const {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(v)) {
      if (e.is_regular_file()) out[fs::relative(e.path(), v).string()] = fixtures::leer(e.path());
    }
    return out;
  }

  // Both pairs with audio for two memories (one replaced, one new), as the workspace runs them.
  [[noreturn]] void escribir_y_salir() {
    auto op = Operacion::nueva(v, {M, Sy});
    op.jobs = jobs;
    op.declared_audio_found = fixtures::declares_every_loop;
    g_par = 0;
    if (!write_pair_of_operation(v, M, kMemoria, op, choque::sin_medida())) ::_exit(3);
    g_par = 1;
    if (!write_pair_of_operation(v, Sy, kSistema, op, choque::sin_medida())) ::_exit(3);
    ::_exit(2);
  }
};

// The pair's live file holds the whole old or the whole new content, and at most one of its
// files rose, by exactly one. True when the new content is live.
bool comprobar_par(const fs::path& v, TargetPair par, const Contadores& antes,
                   const rc0_format::Rc0File& nuevo, const std::string& contexto) {
  auto vivo = read_active(v, par);
  EXPECT_TRUE(vivo.ok()) << contexto;
  if (!vivo) return false;
  const bool es_nuevo = vivo->parsed.blocks == nuevo.blocks;
  const auto viejo = fixtures::rc0(par == M ? "mem" : "sys", par == M ? 3 : 1,
                                   vivo->file_name.find('1') != std::string::npos ? "viejo1" : "viejo2",
                                   0);
  EXPECT_TRUE(es_nuevo || vivo->parsed.blocks == viejo.blocks) << contexto;
  auto ahora = check_pedal_volume(v);
  const auto nombres = archivos_del_par(par);
  const std::uint32_t vivo_antes =
      std::max(antes.at(std::string(nombres[0])), antes.at(std::string(nombres[1])));
  int subidos = 0;
  for (auto nombre : nombres) {
    std::string n(nombre);
    if (ahora->at(n) == antes.at(n)) continue;
    EXPECT_EQ(ahora->at(n), vivo_antes + 1) << contexto << " " << n;  // one above the live one
    ++subidos;
  }
  EXPECT_LE(subidos, 1) << contexto;
  EXPECT_EQ(es_nuevo, subidos == 1) << contexto;
  return es_nuevo;
}

std::optional<S> esperado(int par, Paso paso) {
  if (par == 0) {
    switch (paso) {
      case Paso::TrasMarca:
      case Paso::TrasTemporalDelPar:
      case Paso::TrasTemporalDeAudio: return S::NoChange;
      case Paso::TrasMarcaDeAudio:
      case Paso::TrasRenombrarAudio: return S::AudioChanged;
      default: return S::Partial;
    }
  }
  switch (paso) {
    case Paso::TrasMarca:
    case Paso::TrasTemporalDelPar: return S::Partial;
    case Paso::TrasCerrarMarca: return std::nullopt;  // the marker is gone
    default: return S::Completed;
  }
}

TEST(EscrituraChoque, CadaPasoDejaUnPedalSanoYDiagnosticable) {
  std::set<int> pasos_vistos;
  for (int k = 1;; ++k) {
    Escenario e;
    pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      g_objetivo = k;
      puntos_de_prueba::instalar(morir_en_el_paso);
      e.escribir_y_salir();
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado));
    const int codigo = WEXITSTATUS(estado);
    ASSERT_NE(codigo, 3) << "the write failed at step " << k;
    const bool completa = codigo == 2;
    const int par = completa ? 1 : (codigo - 100) / 10;
    const Paso paso = completa ? Paso::TrasCerrarMarca : static_cast<Paso>((codigo - 100) % 10);
    pasos_vistos.insert(completa ? -1 : codigo);
    const std::string ctx = "step " + std::to_string(k) + " (pair " + std::to_string(par) +
                            ", point " + std::to_string(static_cast<int>(paso)) + ")";

    const Contadores antes{{"MEMORY1.RC0", 10}, {"MEMORY2.RC0", 9}, {"SYSTEM1.RC0", 4},
                           {"SYSTEM2.RC0", 3}};
    ASSERT_TRUE(check_pedal_volume(e.v).ok()) << ctx;  // all four RC0 files parse
    const bool memoria_nueva = comprobar_par(e.v, M, antes, kMemoria, ctx);
    const bool sistema_nuevo = comprobar_par(e.v, Sy, antes, kSistema, ctx);
    EXPECT_EQ(memoria_nueva, par == 1 || paso == Paso::TrasRenombrarPar ||
                                 paso == Paso::AntesDeCerrarMarca || paso == Paso::TrasCerrarMarca)
        << ctx;
    EXPECT_EQ(sistema_nuevo, par == 1 && paso != Paso::TrasMarca && paso != Paso::TrasTemporalDelPar)
        << ctx;

    // Every WAV whole: memory 1 old or new (the old one maybe set aside), memory 2 new or absent.
    const auto d1 = e.w / "001_1" / "001_1.WAV";
    if (fs::exists(d1)) {
      auto b = fixtures::leer(d1);
      EXPECT_TRUE(b == e.viejo1 || b == e.nuevo1) << ctx;
    } else {
      EXPECT_EQ(fixtures::leer(e.w / "001_1" / "001_1.WAV.vandrelico-old"), e.viejo1) << ctx;
    }
    const auto d2 = e.w / "002_1" / "002_1.WAV";
    if (fs::exists(d2)) {
      EXPECT_EQ(fixtures::leer(d2), e.nuevo2) << ctx;
    }
    if (memoria_nueva) {
      EXPECT_EQ(fixtures::leer(d1), e.nuevo1) << ctx;  // the audio is in place before the pair
      EXPECT_EQ(fixtures::leer(d2), e.nuevo2) << ctx;
    }
    // The old loop, once set aside, stays until the write closes (after its last pair): until
    // then the database that declares it may be the live one.
    const auto apartado = e.w / "001_1" / "001_1.WAV.vandrelico-old";
    if (fs::exists(d1) && fixtures::leer(d1) == e.nuevo1 && !completa &&
        !(par == 1 && paso == Paso::TrasCerrarMarca)) {
      EXPECT_EQ(fixtures::leer(apartado), e.viejo1) << ctx << ": the old loop went before the close";
    }
    if (completa) {
      EXPECT_FALSE(fs::exists(apartado)) << ctx << ": the close leaves the old loop";
    }

    auto ranura = leer_ranura(e.v);
    const auto previsto = esperado(par, paso);
    if (!previsto) {
      EXPECT_TRUE(std::holds_alternative<Ranura::Ausente>(ranura.v)) << ctx;
      EXPECT_EQ(e.archivos().size(), e.antes.size() + 1) << ctx << ": a temporary is left";
    } else {
      auto* presente = std::get_if<Ranura::Presente>(&ranura.v);
      ASSERT_NE(presente, nullptr) << ctx;
      auto d = diagnose_marker(presente->marca, *check_pedal_volume(e.v));
      EXPECT_EQ(d.state, *previsto) << ctx << ": " << texto_de_estado(d.state);
      if (*previsto == S::NoChange) {
        auto quitados = limpiar_restos_sin_cambio(e.v);
        ASSERT_TRUE(quitados.ok()) << ctx;
        EXPECT_EQ(e.archivos(), e.antes) << ctx << ": the clean-up removes only leftovers";
      }
    }
    if (completa) break;
    ASSERT_LT(k, 100) << "the write never ended";
  }
  // Every named point of both pairs was reached at least once.
  EXPECT_EQ(pasos_vistos.size(), 8u + 5u + 1u);  // the system pair has no audio points
}

}  // namespace
