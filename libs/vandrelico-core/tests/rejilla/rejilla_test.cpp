/*
 * Checks the tempo grid used when a recording is imported. A tempo may be read from the file name,
 * candidates pair a measure count with the tempo that fits the recording's length, and a proposal
 * picks the candidate nearest to an anchor tempo. Tempos are whole tenths of a BPM throughout, so
 * rounding leaves a small relative error in length, the drift. The tests build field definitions
 * that set the allowed ranges, feed in durations with results that can be worked out by hand, and
 * finish with the JSON form of a proposal.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vandrelico/rejilla/rejilla.hpp"

namespace vandrelico::rejilla {
namespace {

using device_profiles::FieldDef;
using device_profiles::FieldKind;
using device_profiles::FieldRole;

// The RC-5's measure count and playback tempo fields.
FieldDef meas_len(std::optional<std::int64_t> min = 0, std::optional<std::int64_t> max = 64) {
  FieldDef f;
  f.name = "MeasLen";
  f.kind = FieldKind::Int;
  f.role = FieldRole::MeasureCount;
  f.min = min;
  f.max = max;
  return f;
}

// The bounds are in tenths, so 400 to 3000 means 40.0 to 300.0 BPM. Both ends are allowed, as the
// 40bpm and 300bpm file names below show.
FieldDef tempo() {
  FieldDef f;
  f.name = "Tempo";
  f.kind = FieldKind::Int;
  f.role = FieldRole::PlaybackTempo;
  f.min = 400;
  f.max = 3000;
  f.unit = "tenths_bpm";
  return f;
}

TEST(AnchorFromFilename, ReadsTheTempoWrittenInTheName) {
  const FieldDef t = tempo();
  // The number must stand before "bpm" in any letter case, with at most one separator between
  // them. A comma, dot or hyphen followed by one digit is read as tenths, so 92-5 gives 925, while
  // the hyphen in "song-95" is no minus sign. A number that is out of range or too large is passed
  // over without spoiling a usable one in the same name.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> casos = {
      {"loop_92,5bpm.wav", 925},
      {"Beat 120 BPM.wav", 1200},
      {"drums 100.5 bpm.wav", 1005},
      {"song-95-bpm.wav", 950},
      {"groove 92-5bpm.wav", 925},
      {"take 120bpm 500bpm.wav", 1200},  // 500.0 is out of range: the earlier one is used
      {"bpm120.wav", std::nullopt},
      {"x_92.25bpm.wav", std::nullopt},   // reads as 25.0
      {"loop 120  bpm.wav", std::nullopt},  // only one separator is skipped
      {"/musica/sesión/Loop_92,5BpM.WAV", 925},
      {"a.120bpm.wav", 1200},              // only the last extension is dropped
      {"120bpm", 1200},
      {"loop 120bpm.92bpm", 1200},         // ".92bpm" is the extension
      {"99999999999999999999bpm.wav", std::nullopt},  // overflow
      {"120bpm 99999999999999999999bpm.wav", 1200},
      {"ritmo 40bpm.wav", 400},
      {"ritmo 300bpm.wav", 3000},
      {"ritmo 300,1bpm.wav", std::nullopt},
      {"nothing here.wav", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& [ruta, esperado] : casos) {
    SCOPED_TRACE(ruta);
    EXPECT_EQ(anchor_from_filename(ruta, t), esperado);
  }
}

TEST(AnchorFromFilename, NameThatIsNotUtf8GivesNothing) {
  // The byte 0xFF cannot occur in UTF-8, so the whole name is given up although the tempo itself
  // is readable. The next line has a valid two-byte character in the same place and does give
  // 1200.
  EXPECT_EQ(anchor_from_filename(std::string("loop \xff 120bpm.wav"), tempo()), std::nullopt);
  EXPECT_EQ(anchor_from_filename(std::string("loop \xc3\xa9 120bpm.wav"), tempo()), 1200u);
}

TEST(Candidates, EightSecondsInFourFour) {
  const auto c = candidates(meas_len(), tempo(), 8.0, 4.0);
  ASSERT_EQ(c.size(), 9u);
  // m measures of 4 quarter notes in 8 s need m × 4 × 60 / 8 = 30m BPM, or 300m tenths. One
  // measure gives 300, below the range, and eleven give 3300, above it, so the list runs from 2 to
  // 10. These tempos are whole tenths, hence no drift at all.
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].measures, i + 2);
    EXPECT_EQ(c[i].tempo_tenths, 600 + 300 * i);
    EXPECT_EQ(c[i].drift, 0.0);
  }
}

TEST(Candidates, RoundedTempoAndItsDrift) {
  const auto c = candidates(meas_len(), tempo(), 10.38, 4.0);
  ASSERT_GE(c.size(), 4u);
  // Before rounding, the tempo is m × 2400 / 10.38 tenths: 462.4, 693.6, 924.9 and 1156.1 for 2 to
  // 5 measures.
  const std::uint32_t esperado[] = {462, 694, 925, 1156};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c[i].measures, i + 2);
    EXPECT_EQ(c[i].tempo_tenths, esperado[i]);
  }
  // Drift is measured with the rounded tempo. 16 quarter notes at 92.5 BPM last about 10.3784 s,
  // which is 0.0016 s short of 10.38 s, or a share of about 0.00016.
  EXPECT_DOUBLE_EQ(c[2].drift, std::fabs((16.0 * -60.0 / 92.5 + 10.38) / 10.38));
  EXPECT_GT(c[2].drift, 0.0);
  EXPECT_LT(c[2].drift, 0.001);
  // 13 measures would need 300.6 BPM: the list ends at 12.
  EXPECT_EQ(c.size(), 11u);
  EXPECT_EQ(c.back().measures, 12u);
  EXPECT_EQ(c.back().tempo_tenths, 2775u);
}

TEST(Candidates, HalfTenthsRoundAwayFromZero) {
  // 960 s of 4/4: m measures need m × 2.5 tenths exactly.
  const auto c = candidates(meas_len(161, 163), tempo(), 960.0, 4.0);
  // The first value settles the rounding rule: rounding halves to even would turn 402.5 into 402,
  // whereas 407.5 becomes 408 under both rules.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].tempo_tenths, 403u);  // 402.5
  EXPECT_EQ(c[1].tempo_tenths, 405u);
  EXPECT_EQ(c[2].tempo_tenths, 408u);  // 407.5
}

TEST(Candidates, NoneWithoutALengthAMeterOrBounds) {
  // NaN needs its own cases because a check such as x <= 0 is false for it. The bounds matter too:
  // a missing one, a minimum above the maximum, or a range holding nothing but 0 measures must all
  // give an empty list.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(candidates(meas_len(), tempo(), 0.0, 4.0).empty());
  EXPECT_TRUE(candidates(meas_len(), tempo(), -8.0, 4.0).empty());
  EXPECT_TRUE(candidates(meas_len(), tempo(), nan, 4.0).empty());
  EXPECT_TRUE(candidates(meas_len(), tempo(), 8.0, 0.0).empty());
  EXPECT_TRUE(candidates(meas_len(), tempo(), 8.0, nan).empty());
  EXPECT_TRUE(candidates(meas_len(std::nullopt, 64), tempo(), 8.0, 4.0).empty());
  EXPECT_TRUE(candidates(meas_len(0, std::nullopt), tempo(), 8.0, 4.0).empty());
  EXPECT_TRUE(candidates(meas_len(5, 3), tempo(), 8.0, 4.0).empty());
  EXPECT_TRUE(candidates(meas_len(0, 0), tempo(), 8.0, 4.0).empty());
}

TEST(Candidates, MeasureBoundsLimitTheCounts) {
  const auto c = candidates(meas_len(4, 6), tempo(), 8.0, 4.0);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c.front().measures, 4u);
  EXPECT_EQ(c.back().measures, 6u);
  // 6/8 time: 3 quarter notes per measure.
  const auto seis_ocho = candidates(meas_len(), tempo(), 6.0, 3.0);
  // Two measures are 6 quarter notes in 6 s, so 60 BPM. One measure would need 30 BPM, which is
  // below the range.
  ASSERT_FALSE(seis_ocho.empty());
  EXPECT_EQ(seis_ocho.front().measures, 2u);
  EXPECT_EQ(seis_ocho.front().tempo_tenths, 600u);
}

// The input keeps pointers to the two definitions, so they must outlive it. The tests hold them in
// named locals for this reason; a temporary passed here would leave a dangling pointer.
ProposalInput entrada(double segundos, const FieldDef& m, const FieldDef& t) {
  ProposalInput in;
  in.measure_field = &m;
  in.tempo_field = &t;
  in.duration_seconds = segundos;
  in.quarter_notes = 4.0;
  return in;
}

TEST(Propose, FileNameAnchorPicksTheNearestCandidate) {
  const FieldDef m = meas_len();
  const FieldDef t = tempo();
  ProposalInput in = entrada(10.38, m, t);
  in.filename_anchor = anchor_from_filename("loop_92,5bpm.wav", t);
  // Both anchors are available, 925 from the name and 1200 from the memory. The one from the name
  // must win, while the current values are still passed through to the result.
  in.current_tempo_tenths = 1200;
  in.current_measures = 5;
  in.silence = {true, false};
  const ImportProposal p = propose(in);
  EXPECT_EQ(p.anchor_tenths, 925u);
  EXPECT_EQ(p.anchor_source, AnchorSource::Filename);
  ASSERT_TRUE(p.best.has_value());
  EXPECT_EQ(p.candidates[*p.best].measures, 4u);
  EXPECT_EQ(p.candidates[*p.best].tempo_tenths, 925u);
  EXPECT_FALSE(p.far_from_anchor);
  ASSERT_TRUE(p.current_drift.has_value());
  // The current settings play 5 × 4 = 20 quarter notes at 120 BPM, which is 10 s. Against 10.38 s
  // that is 0.38 / 10.38, about 0.0366.
  EXPECT_NEAR(*p.current_drift, 0.0366, 0.0001);
  EXPECT_EQ(p.current_tempo_tenths, 1200u);
  EXPECT_EQ(p.current_measures, 5u);
  EXPECT_EQ(p.duration_seconds, 10.38);
  EXPECT_EQ(p.silence, (audio::SilenceReport{true, false}));
}

TEST(Propose, FarFromAnchorAtMoreThanATenth) {
  const FieldDef m = meas_len();
  const FieldDef t = tempo();
  // The limit itself still counts as near: 462 is 42 above 420, exactly a tenth of it. From 400
  // the gap is 62, clearly more than a tenth.
  struct Caso {
    std::uint32_t ancla;
    std::uint32_t mejor;
    bool lejos;
  };
  // 10.38 s: the lowest candidate is 462.
  for (const Caso c : {Caso{420, 462, false}, Caso{400, 462, true}, Caso{925, 925, false}}) {
    SCOPED_TRACE(c.ancla);
    ProposalInput in = entrada(10.38, m, t);
    // No file name anchor is set, so the current tempo takes its place and the source is reported
    // as Memory.
    in.current_tempo_tenths = c.ancla;
    const ImportProposal p = propose(in);
    EXPECT_EQ(p.anchor_source, AnchorSource::Memory);
    ASSERT_TRUE(p.best.has_value());
    EXPECT_EQ(p.candidates[*p.best].tempo_tenths, c.mejor);
    EXPECT_EQ(p.far_from_anchor, c.lejos);
  }
}

TEST(Propose, EqualDistancesGoToFewerMeasures) {
  const FieldDef m = meas_len();
  const FieldDef t = tempo();
  ProposalInput in = entrada(8.0, m, t);
  in.filename_anchor = 750;  // halfway between 600 (2 measures) and 900 (3)
  const ImportProposal p = propose(in);
  ASSERT_TRUE(p.best.has_value());
  EXPECT_EQ(*p.best, 0u);
  EXPECT_EQ(p.candidates[0].measures, 2u);
}

TEST(Propose, WithoutAnUsableAnchorThereIsNoBest) {
  const FieldDef m = meas_len();
  const FieldDef t = tempo();
  ProposalInput sin_ancla = entrada(8.0, m, t);
  const ImportProposal a = propose(sin_ancla);
  EXPECT_FALSE(a.candidates.empty());
  EXPECT_EQ(a.anchor_tenths, std::nullopt);
  EXPECT_EQ(a.anchor_source, std::nullopt);
  EXPECT_EQ(a.best, std::nullopt);
  EXPECT_TRUE(a.far_from_anchor);

  ProposalInput cero = entrada(8.0, m, t);
  // An anchor of 0 is reported back as given but cannot select a candidate, since no distance
  // relative to it can be formed.
  cero.filename_anchor = 0;
  const ImportProposal b = propose(cero);
  EXPECT_EQ(b.anchor_tenths, 0u);
  EXPECT_EQ(b.best, std::nullopt);
  EXPECT_TRUE(b.far_from_anchor);

  ProposalInput sin_candidatos = entrada(0.0, m, t);
  sin_candidatos.filename_anchor = 1200;
  const ImportProposal c = propose(sin_candidatos);
  EXPECT_TRUE(c.candidates.empty());
  EXPECT_EQ(c.best, std::nullopt);
  EXPECT_TRUE(c.far_from_anchor);

  // Neither field definition is set here. That leaves no ranges and so no candidates, yet the
  // anchor is still taken from the current tempo.
  ProposalInput sin_campos;
  sin_campos.duration_seconds = 8.0;
  sin_campos.quarter_notes = 4.0;
  sin_campos.current_tempo_tenths = 1200;
  const ImportProposal d = propose(sin_campos);
  EXPECT_TRUE(d.candidates.empty());
  EXPECT_EQ(d.anchor_source, AnchorSource::Memory);
  EXPECT_TRUE(d.far_from_anchor);
}

TEST(Propose, CurrentDrift) {
  const FieldDef m = meas_len();
  const FieldDef t = tempo();
  struct Caso {
    const char* nombre;
    double segundos;
    double negras;
    std::optional<std::uint32_t> tempo;
    std::optional<std::uint32_t> compases;
    std::optional<double> deriva;
  };
  // The drift compares the length the current settings would play with the real one. 4 measures at
  // 120 BPM last 8 s, so the drift is 0 for 8 s and 8 / 16 = 0.5 for 16 s. With 0 quarter notes
  // the played length is 0 and the drift is the full 1.0. A tempo of 0 has no playing time and
  // gives no value, while a recording without length gives 0.0.
  const std::vector<Caso> casos = {
      {"exact", 8.0, 4.0, 1200, 4, 0.0},
      {"no time signature", 8.0, 0.0, 1200, 4, 1.0},
      {"tempo 0", 8.0, 4.0, 0, 4, std::nullopt},
      {"no length", 0.0, 4.0, 1200, 4, 0.0},
      {"no measures", 8.0, 4.0, 1200, std::nullopt, std::nullopt},
      {"no tempo", 8.0, 4.0, std::nullopt, 4, std::nullopt},
      {"twice as long", 16.0, 4.0, 1200, 4, 0.5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ProposalInput in = entrada(c.segundos, m, t);
    in.quarter_notes = c.negras;
    in.current_tempo_tenths = c.tempo;
    in.current_measures = c.compases;
    // Exact comparison works because 0, 0.5 and 1 have exact binary forms. A case with another
    // fraction would need a tolerance.
    EXPECT_EQ(propose(in).current_drift, c.deriva);
  }
  ProposalInput sin_metrica = entrada(8.0, m, t);
  sin_metrica.quarter_notes = 0.0;
  sin_metrica.current_tempo_tenths = 1200;
  sin_metrica.current_measures = 4;
  const ImportProposal p = propose(sin_metrica);
  EXPECT_TRUE(p.candidates.empty());
  EXPECT_EQ(p.best, std::nullopt);
}

TEST(ProposalJson, KeysInOrderWithNulls) {
  // The fields left alone here show their defaults in the JSON: optional ones are written as null
  // instead of being dropped, and far_from_anchor starts as true.
  ImportProposal p;
  p.duration_seconds = 8.0;
  p.candidates = {Candidate{2, 600, 0.0}, Candidate{3, 900, 0.25}};
  p.silence = {false, true};
  EXPECT_EQ(nlohmann::ordered_json(p).dump(),
            R"({"duration_seconds":8.0,"anchor_tenths":null,"anchor_source":null,)"
            R"("current_tempo_tenths":null,"current_measures":null,"current_drift":null,)"
            R"("candidates":[{"measures":2,"tempo_tenths":600,"drift":0.0},)"
            R"({"measures":3,"tempo_tenths":900,"drift":0.25}],"best":null,"far_from_anchor":true,)"
            R"("silence":{"leading":false,"trailing":true}})");

  p.anchor_tenths = 925;
  p.anchor_source = AnchorSource::Filename;
  p.current_tempo_tenths = 1200;
  p.current_measures = 5;
  p.current_drift = 0.5;
  p.best = 1;
  p.far_from_anchor = false;
  const nlohmann::ordered_json j = p;
  EXPECT_EQ(j["anchor_tenths"], 925);
  EXPECT_EQ(j["anchor_source"], "filename");
  EXPECT_EQ(j["current_drift"], 0.5);
  // best is written as an index into "candidates", so 1 refers to the entry with 3 measures.
  EXPECT_EQ(j["best"], 1);
  p.anchor_source = AnchorSource::Memory;
  EXPECT_EQ(nlohmann::ordered_json(p)["anchor_source"], "memory");
}

}  // namespace
}  // namespace vandrelico::rejilla
