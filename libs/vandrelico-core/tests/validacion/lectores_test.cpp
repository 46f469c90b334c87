/*
 * Checks the functions that turn the text values of a memory into numbers, audio declarations,
 * tempo, measure length and expected duration. Each test takes the small profile of perfil_rc5,
 * builds memories with memoria and changes one value at a time. The thread through them is
 * strictness: text that is not wholly a number in range gives an empty result, not a partial or
 * clamped one. The final tests cover the audio folder's path and the numbering of track sections.
 */
#include <gtest/gtest.h>

#include "perfil_de_prueba.hpp"
#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::validacion {
namespace {

using namespace prueba;

// The profile's first track section; at(0) throws if there is none. The one test that alters the
// track's fields does so before calling this.
const SectionDef& pista_de(const DeviceProfile& p) { return *secciones_de_pista(p).at(0).first; }

TEST(LectoresNumericos, AcceptOnlyDigitsWithOneLeadingSign) {
  EXPECT_EQ(leer_u64("+5"), 5u);
  EXPECT_EQ(leer_u64("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(leer_i64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(leer_u32("4294967295"), UINT32_MAX);
  // Stricter than strtoull, which skips leading spaces, takes a minus sign and stops quietly at
  // the first odd character. The last value is UINT64_MAX plus one and must fail, not wrap to 0.
  for (const char* malo : {"", "+", "-", "-5", " 5", "5 ", "++5", "5a", "0x5", "18446744073709551616"}) {
    EXPECT_FALSE(leer_u64(malo)) << malo;
  }
  // The two long numbers lie one step outside the int64 range, at either end.
  for (const char* malo : {"-", "+-1", "9223372036854775808", "-9223372036854775809", "1.0"}) {
    EXPECT_FALSE(leer_i64(malo)) << malo;
  }
  EXPECT_FALSE(leer_u32("4294967296"));
}

TEST(DeclaraAudio, AnyNumberOtherThanZeroDeclares) {
  DeviceProfile p = perfil_rc5();
  struct Caso {
    const char* valor;
    bool declara;
  } casos[] = {{"0", false}, {"", false}, {"A", false}, {"+0", false}, {"-0", false},
               {" 1", false}, {"-", false}, {"1", true},  {"+1", true},  {"-1", true},
               {"2", true}};
  // WavStat has two named values in the profile, yet "2" and "-1" declare audio too: the number
  // decides, not the list of names.
  for (const Caso& c : casos) EXPECT_EQ(declara_audio(*memoria(1, c.valor), pista_de(p)), c.declara) << c.valor;
  EXPECT_FALSE(declara_audio(*memoria(1, "-"), pista_de(p)));  // no WavStat pair at all
}

TEST(DeclaraAudio, OnlyTheFirstSectionOfTheNameIsRead) {
  DeviceProfile p = perfil_rc5();
  // The first TRACK1 lacks WavStat and the second holds it. The search stops at the first section
  // of that name, so nothing is declared.
  modelo::Memory m{"M", {{"TRACK1", {{"PlyLvl", "1"}}}, {"TRACK1", {{"WavStat", "1"}}}}, 1};
  EXPECT_FALSE(declara_audio(m, pista_de(p)));
}

TEST(FramesDeclarados, StrictUnsignedNumbers) {
  DeviceProfile p = perfil_rc5();
  EXPECT_EQ(frames_declarados(*memoria(1, "1", "441000"), pista_de(p)), 441000u);
  EXPECT_EQ(frames_declarados(*memoria(1, "1", "+7"), pista_de(p)), 7u);
  for (const char* malo : {"abc", "-1", "123456789012345678901", ""}) {
    EXPECT_FALSE(frames_declarados(*memoria(1, "1", malo), pista_de(p))) << malo;
  }
}

TEST(TempoDecimas, TheTrackSectionDecidesWhenTheMemoryHoldsItsValue) {
  DeviceProfile p = perfil_rc5();
  FieldDef t = campo("Tempo", device_profiles::FieldKind::Int, device_profiles::FieldRole::PlaybackTempo);
  // From here two sections of the profile can give the tempo, TRACK1 and MASTER, and the checks
  // below show which one wins.
  p.sections[1].fields.push_back(t);  // TRACK1 gets a tempo of its own
  const SectionDef& pista = pista_de(p);

  modelo::Memory m = *memoria(1, "1", "0", "4", "1200");
  EXPECT_EQ(tempo_decimas(m, p, pista), 1200u);  // TRACK1 holds no Tempo pair: MASTER decides
  m.sections[1].fields.editar().emplace_back("Tempo", "900");
  EXPECT_EQ(tempo_decimas(m, p, pista), 900u);
  // back() is the Tempo pair added just above, now with text that is no number.
  m.sections[1].fields.editar().back().second = "rapido";
  EXPECT_FALSE(tempo_decimas(m, p, pista));  // the deciding value is no number: no fallback

  modelo::Memory sin_tempo = *memoria(1, "1", "0", "4", "1200");
  // Index 2 is MASTER in the order memoria builds. With its pair gone, no section holds a tempo.
  sin_tempo.sections[2].fields.editar().clear();
  EXPECT_FALSE(tempo_decimas(sin_tempo, p, pista));
  EXPECT_FALSE(tempo_decimas(*memoria(1, "1", "0", "4", "doce"), p, pista));
}

TEST(NegrasPorCompas, QuarterNotesFromTheDisplayedSignature) {
  DeviceProfile p = perfil_rc5();
  // `beat` is an index into the Beat values of perfil_rc5, and the result is numerator times 4
  // over denominator: "4" picks "7/8", 7 × 4 / 8 = 3.5, and "6" gives 3 × 4 / 2 = 6.
  struct Caso {
    const char* beat;
    std::optional<double> negras;
  } casos[] = {{"0", 2.0},          {"2", 4.0},          {"3", 3.0},          {"4", 3.5},
               {"6", 6.0},          // " 3 / 2 ": parts are trimmed
               {"5", std::nullopt},  // "LIBRE": no "/"
               {"7", std::nullopt},  // "x/4"
               {"8", std::nullopt},  // "4/0"
               {"9", std::nullopt},  // no such value
               {"z", std::nullopt}};
  for (const Caso& c : casos) {
    EXPECT_EQ(negras_por_compas(*memoria(1, "1", "0", "4", "1200", c.beat), p), c.negras) << c.beat;
  }
}

TEST(DuracionPrevista, QuartersTimesMeasuresAtTheTempo) {
  DeviceProfile p = perfil_rc5();
  const SectionDef& pista = pista_de(p);
  struct Caso {
    const char* compases;
    const char* tempo;
    const char* beat;
    // Measures × quarters per measure × 60 / BPM, with the tempo in tenths: 4 × 4 × 60 / 120.0 = 8
    // s, and 2 × 3 × 60 / 90.0 = 4 s. Zero measures is a valid 0 s, while a tempo of 0 has no
    // duration.
    std::optional<double> segundos;
  } casos[] = {
      {"4", "1200", "2", 8.0},   {"0", "1200", "2", 0.0},         {"2", "900", "3", 4.0},
      {"4", "0", "2", std::nullopt}, {"x", "1200", "2", std::nullopt}, {"4", "1200", "5", std::nullopt},
      {"", "1200", "2", std::nullopt},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(duracion_prevista(*memoria(1, "1", "0", c.compases, c.tempo, c.beat), p, pista), c.segundos)
        << c.compases << " " << c.tempo << " " << c.beat;
  }
}

TEST(CarpetaDeAudio, TheParentOfTheTemplatedPath) {
  DeviceProfile p = perfil_rc5();
  // The result stops at the track folder, without a file name, and {mem:03} pads 7 to 007.
  EXPECT_EQ(carpeta_de_audio(p, 7, 1), std::filesystem::path("ROLAND/WAVE/007_1"));
  p.audio_folder_template = "";
  EXPECT_EQ(carpeta_de_audio(p, 7, 1), std::filesystem::path());
}

TEST(SeccionesDePista, NumberedInProfileOrder) {
  DeviceProfile p = perfil_rc5();
  // TRACK2 ends up last, after the System section SETUP, yet its number is 2: track sections are
  // counted among themselves, not by their place in the profile.
  SectionDef otra = p.sections[1];
  otra.name = "TRACK2";
  p.sections.push_back(otra);
  auto pistas = secciones_de_pista(p);
  ASSERT_EQ(pistas.size(), 2u);
  EXPECT_EQ(pistas[0].first->name, "TRACK1");
  EXPECT_EQ(pistas[1].second, 2);
}

}  // namespace
}  // namespace vandrelico::validacion
