/*
 * Finds pairs of measure count and tempo that fit a recording's duration, picks the one nearest a
 * reference tempo and writes the result as JSON. propose takes its pairs from candidates and ranks
 * them against an anchor from its input: the file name's if present, else the memory's current
 * tempo. anchor_from_filename reads such a tempo from a name, but propose does not call it. Tempos
 * travel as whole tenths, and both candidates and anchor_from_filename pass them through
 * valor_almacenable, so neither gives a tempo that the field refuses.
 */
#include "vandrelico/rejilla/rejilla.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vandrelico::rejilla {
namespace {

using device_profiles::FieldDef;

// A raw value as an unsigned 32-bit number: decimal digits with at most one leading "+".
std::optional<std::uint32_t> leer_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(ch - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// Tenths as the tempo field's display text ("65.8" for 658), through the field's own parser.
std::optional<std::uint32_t> valor_almacenable(const FieldDef& tempo, std::int64_t decimas) {
  const std::int64_t resto = decimas % 10;
  const std::string texto =
      std::to_string(decimas / 10) + "." + std::to_string(resto < 0 ? -resto : resto);
  // The field decides what it can hold. A refused text, or a raw value that is not a plain 32-bit
  // number, gives nothing, and both callers then move on to their next possibility.
  const auto raw = tempo.parse_display(texto);
  if (!raw) return std::nullopt;
  return leer_u32(*raw);
}

bool valido_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;  // the sequence runs past the end
    for (std::size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points above U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// |((a × b) × (−60) ÷ (tempo ÷ 10) + D) ÷ D|, evaluated in this order.
double deriva(double a, double b, double tempo_decimas, double duracion) {
  // At tempo ÷ 10 BPM, a × b quarter notes last a × b × 60 ÷ BPM seconds, so this is the gap to D
  // as a fraction of D. 16 quarter notes at 1200 tenths last 8 s; against 8.2 s the drift is 0.2 ÷
  // 8.2, about 0.024.
  return std::fabs(((a * b) * -60.0 / (tempo_decimas / 10.0) + duracion) / duracion);
}

}  // namespace

std::vector<Candidate> candidates(const FieldDef& measure_field, const FieldDef& tempo_field,
                                  double duration_seconds, double quarter_notes) {
  std::vector<Candidate> out;
  const double d = duration_seconds;
  const double q = quarter_notes;
  // Written as negations so that NaN gives nothing too.
  if (!(d > 0.0) || !(q > 0.0) || !measure_field.min || !measure_field.max) return out;

  // Counts that do not fit 32 bits are skipped, so the loop never goes past them.
  const std::int64_t desde = std::max<std::int64_t>(*measure_field.min, 1);
  const std::int64_t hasta =
      std::min<std::int64_t>(*measure_field.max, std::numeric_limits<std::uint32_t>::max());
  for (std::int64_t m = desde; m <= hasta; ++m) {
    // Four measures of 4 quarter notes in 8.2 s give 16 × 60 ÷ 8.2 × 10 = 1170.73, which rounds to
    // 1171, or 117.1 BPM.
    const double x = ((static_cast<double>(m) * q) * 60.0 / d) * 10.0;
    // Halves away from zero, with the constant that keeps x + 0.5 from rounding up a value just
    // below one half.
    const double t = std::trunc(x + std::copysign(0.49999999999999994, x));
    constexpr double k2e63 = 9223372036854775808.0;
    // Converting a double outside the 64-bit range is undefined, so such tempos are dropped here.
    // 2^63 itself passes and is clamped below, because the largest int64 has no exact double.
    if (!std::isfinite(t) || t > k2e63 || t < -k2e63) continue;
    const std::int64_t decimas =
        t >= k2e63 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(t);
    const auto tempo = valor_almacenable(tempo_field, decimas);
    if (!tempo) continue;
    // The drift uses the stored tempo, not the exact one, so it shows what rounding costs.
    out.push_back(Candidate{static_cast<std::uint32_t>(m), *tempo,
                            deriva(static_cast<double>(m), q, static_cast<double>(*tempo), d)});
  }
  return out;
}

std::optional<std::uint32_t> anchor_from_filename(const std::filesystem::path& path,
                                                  const FieldDef& tempo_field) {
  const std::filesystem::path nombre = path.filename();
  if (nombre.empty() || nombre == "." || nombre == "..") return std::nullopt;
  std::string texto = path.stem().string();
  if (!valido_utf8(texto)) return std::nullopt;
  for (char& c : texto) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }

  std::size_t fin = texto.size();
  while (fin >= 3) {
    // Searching from the right makes the last usable number win: "90bpm_120bpm" gives 120. fin - 3
    // keeps the match inside the text not yet tried, and the loop condition keeps that subtraction
    // from wrapping.
    const std::size_t inicio = texto.rfind("bpm", fin - 3);
    if (inicio == std::string::npos) return std::nullopt;
    fin = inicio;  // a failed occurrence sends the search to the text before it

    std::size_t q = inicio;
    if (q > 0 && (texto[q - 1] == ' ' || texto[q - 1] == '-' || texto[q - 1] == '_')) --q;
    std::int64_t decima = 0;
    // One digit after a comma, hyphen or point is taken as tenths. In "65.8bpm" decima becomes 8
    // and q steps back to just after "65"; the steps below then make 65 × 10 + 8 = 658.
    if (q >= 3 && es_digito(texto[q - 1]) &&
        (texto[q - 2] == ',' || texto[q - 2] == '-' || texto[q - 2] == '.') && es_digito(texto[q - 3])) {
      decima = texto[q - 1] - '0';
      q -= 2;
    }
    std::size_t p = q;
    while (p > 0 && es_digito(texto[p - 1])) --p;
    if (p == q) continue;

    std::int64_t valor = 0;
    bool desborde = false;
    for (std::size_t i = p; i < q && !desborde; ++i) {
      desborde = __builtin_mul_overflow(valor, 10, &valor) ||
                 __builtin_add_overflow(valor, texto[i] - '0', &valor);
    }
    // A number too large for 64 bits rules out this occurrence only; the search goes on to its
    // left.
    if (desborde || __builtin_mul_overflow(valor, 10, &valor) ||
        __builtin_add_overflow(valor, decima, &valor)) {
      continue;
    }
    if (auto tempo = valor_almacenable(tempo_field, valor)) return tempo;
  }
  return std::nullopt;
}

ImportProposal propose(const ProposalInput& in) {
  ImportProposal p;
  p.duration_seconds = in.duration_seconds;
  p.current_tempo_tenths = in.current_tempo_tenths;
  p.current_measures = in.current_measures;
  p.silence = in.silence;
  if (in.measure_field != nullptr && in.tempo_field != nullptr) {
    p.candidates = candidates(*in.measure_field, *in.tempo_field, in.duration_seconds, in.quarter_notes);
  }

  if (in.filename_anchor) {
    p.anchor_tenths = in.filename_anchor;
    p.anchor_source = AnchorSource::Filename;
  } else if (in.current_tempo_tenths) {
    p.anchor_tenths = in.current_tempo_tenths;
    p.anchor_source = AnchorSource::Memory;
  }

  // Stays true without an anchor, with a zero anchor (the distance is divided by it) or with no
  // candidates.
  p.far_from_anchor = true;
  if (p.anchor_tenths && *p.anchor_tenths != 0 && !p.candidates.empty()) {
    const double a = *p.anchor_tenths;
    double mejor = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < p.candidates.size(); ++i) {
      const double dist = std::fabs(static_cast<double>(p.candidates[i].tempo_tenths) - a) / a;
      // The strict comparison keeps the earlier candidate on a tie, which is the one with fewer
      // measures.
      if (!p.best || dist < mejor) {
        p.best = i;
        mejor = dist;
      }
    }
    // With an anchor of 1200, a tempo of 1320 is exactly 10% away and still near; 1321 is far.
    p.far_from_anchor = mejor > 0.1;
  }

  if (in.current_tempo_tenths && in.current_measures && *in.current_tempo_tenths != 0) {
    const double d = in.duration_seconds;
    // deriva multiplies its first two arguments, so their swapped order here changes nothing. A
    // duration that is not positive gives 0.0 instead of a division by zero.
    p.current_drift = !(d > 0.0) ? 0.0
                                 : deriva(in.quarter_notes, static_cast<double>(*in.current_measures),
                                          static_cast<double>(*in.current_tempo_tenths), d);
  }
  return p;
}

void to_json(nlohmann::ordered_json& j, const Candidate& c) {
  j = nlohmann::ordered_json::object();
  j["measures"] = c.measures;
  j["tempo_tenths"] = c.tempo_tenths;
  j["drift"] = c.drift;
}

void to_json(nlohmann::ordered_json& j, const ImportProposal& p) {
  // Absent values become null, so the object has the same keys in the same order whatever is set.
  auto opcional = [](const auto& v) -> nlohmann::ordered_json {
    if (v) return *v;
    return nullptr;
  };
  j = nlohmann::ordered_json::object();
  j["duration_seconds"] = p.duration_seconds;
  j["anchor_tenths"] = opcional(p.anchor_tenths);
  if (p.anchor_source) {
    j["anchor_source"] = *p.anchor_source == AnchorSource::Filename ? "filename" : "memory";
  } else {
    j["anchor_source"] = nullptr;
  }
  j["current_tempo_tenths"] = opcional(p.current_tempo_tenths);
  j["current_measures"] = opcional(p.current_measures);
  j["current_drift"] = opcional(p.current_drift);
  j["candidates"] = p.candidates;
  j["best"] = opcional(p.best);
  j["far_from_anchor"] = p.far_from_anchor;
  j["silence"] = p.silence;
}

}  // namespace vandrelico::rejilla
