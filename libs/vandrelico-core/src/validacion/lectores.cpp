// Readers of what a memory declares: audio, frames, tempo, meter and the expected loop length.
#include <charconv>
#include <limits>

#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::validacion {

using device_profiles::DeviceProfile;
using device_profiles::FieldDef;
using device_profiles::FieldRole;
using device_profiles::SectionDef;

namespace {

// Digits with at most one leading sign; `negativo` tells whether it was "-".
std::optional<std::uint64_t> magnitud(std::string_view t, bool con_signo, bool& negativo) {
  negativo = false;
  if (!t.empty() && (t.front() == '+' || (con_signo && t.front() == '-'))) {
    negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so v never wraps: after 1844674407370955161 the digit 5 still
    // fits, reaching the 64-bit maximum, and 6 is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

bool es_espacio(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view recortar(std::string_view t) {
  while (!t.empty() && es_espacio(t.front())) t.remove_prefix(1);
  while (!t.empty() && es_espacio(t.back())) t.remove_suffix(1);
  return t;
}

// A decimal floating-point number, the whole text ("4", "+4", "4.0", "1e1").
std::optional<double> leer_f64(std::string_view t) {
  // from_chars takes a leading "-" but not "+", so the plus is removed here. A second sign is
  // refused, or "+-4" would read as -4.
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // Stopping short of the end is a refusal, so "4x" is not read as 4.
  if (ec != std::errc() || fin != t.data() + t.size()) return std::nullopt;
  return v;
}

// Null both when the section has no field with this role and when the memory has no value for it.
const std::string* valor_de_rol(const modelo::Memory& m, const SectionDef& s, FieldRole rol) {
  const FieldDef* f = s.field_with_role(rol);
  return f ? valor_en(m, s, *f) : nullptr;
}

}  // namespace

std::optional<std::uint64_t> leer_u64(std::string_view texto) {
  bool negativo;
  return magnitud(texto, false, negativo);
}

std::optional<std::uint32_t> leer_u32(std::string_view texto) {
  auto v = leer_u64(texto);
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::optional<std::int64_t> leer_i64(std::string_view texto) {
  bool negativo;
  auto v = magnitud(texto, true, negativo);
  if (!v) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negativo) {
    if (*v > kMax) return std::nullopt;
    return static_cast<std::int64_t>(*v);
  }
  // Negative numbers reach one further than positive ones. That last magnitude,
  // 9223372036854775808, does not fit an int64 before it is negated, so the minimum is returned
  // directly.
  if (*v > kMax + 1) return std::nullopt;
  if (*v == kMax + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(*v);
}

// The pointer leads into `memoria`, so it is good only while that memory lives and its fields do
// not change.
const std::string* valor_en(const modelo::Memory& memoria, const SectionDef& seccion,
                            const FieldDef& campo) {
  for (const modelo::RawSection& s : memoria.sections) {
    if (s.name != seccion.name) continue;
    for (const auto& [nombre, valor] : s.fields) {
      if (nombre == campo.name) return &valor;
    }
    return nullptr;  // later sections of the same name are not searched
  }
  return nullptr;
}

std::vector<std::pair<const SectionDef*, std::uint8_t>> secciones_de_pista(const DeviceProfile& perfil) {
  std::vector<std::pair<const SectionDef*, std::uint8_t>> out;
  unsigned n = 0;
  for (const SectionDef* s : perfil.track_sections()) {
    // Tracks are numbered from 1 in the profile's order. The count stops at 255 so that the 8-bit
    // cast cannot wrap round to 0.
    if (n < 255) ++n;
    out.emplace_back(s, static_cast<std::uint8_t>(n));
  }
  return out;
}

// A missing or unreadable flag counts as no audio; a nonzero number, negative ones included,
// counts as declared.
bool declara_audio(const modelo::Memory& memoria, const SectionDef& pista) {
  const std::string* v = valor_de_rol(memoria, pista, FieldRole::AudioDeclared);
  if (!v) return false;
  auto n = leer_i64(*v);
  return n && *n != 0;
}

// Nothing means that the value is absent or not a number. cross_validate takes that as zero
// frames, so it cannot report such a track as truncated.
std::optional<std::uint64_t> frames_declarados(const modelo::Memory& memoria, const SectionDef& pista) {
  const std::string* v = valor_de_rol(memoria, pista, FieldRole::AudioFrames);
  if (!v) return std::nullopt;
  return leer_u64(*v);
}

// The track's own tempo comes first; the memory-wide sections are searched, in the order
// sections_of gives them, only when the track has none.
std::optional<std::uint32_t> tempo_decimas(const modelo::Memory& memoria, const DeviceProfile& perfil,
                                           const SectionDef& pista) {
  const std::string* v = valor_de_rol(memoria, pista, FieldRole::PlaybackTempo);
  if (!v) {
    for (const SectionDef* s : perfil.sections_of(device_profiles::SectionScope::Memory)) {
      v = valor_de_rol(memoria, *s, FieldRole::PlaybackTempo);
      if (v) break;
    }
  }
  // The first value found decides, even when it is not a number.
  if (!v) return std::nullopt;
  return leer_u32(*v);
}

std::optional<double> negras_por_compas(const modelo::Memory& memoria, const DeviceProfile& perfil) {
  auto sf = perfil.section_with_role(FieldRole::TimeSignature);
  if (!sf || !sf->section || !sf->field) return std::nullopt;
  const std::string* v = valor_en(memoria, *sf->section, *sf->field);
  if (!v) return std::nullopt;
  auto texto = sf->field->display_value(*v);
  if (!texto) return std::nullopt;
  // t and the halves cut from it are views into `texto`, which must stay alive until both numbers
  // are read.
  std::string_view t = *texto;
  std::size_t barra = t.find('/');
  if (barra == std::string_view::npos) return std::nullopt;
  auto n = leer_f64(recortar(t.substr(0, barra)));
  auto d = leer_f64(recortar(t.substr(barra + 1)));
  if (!n || !d || *d == 0.0) return std::nullopt;
  // Converts beats of the written note value to quarter notes: "6/8" gives 6 × 4 ÷ 8 = 3.
  return *n * 4.0 / *d;
}

// A missing or unreadable piece gives nothing, while a count of zero measures gives 0.0. One 4/4
// measure at 2400 tenths gives 4 × 1 × 60 ÷ 240 = 1 second.
std::optional<double> duracion_prevista(const modelo::Memory& memoria, const DeviceProfile& perfil,
                                        const SectionDef& pista) {
  auto t = tempo_decimas(memoria, perfil, pista);
  if (!t) return std::nullopt;
  double bpm = static_cast<double>(*t) / 10.0;
  if (!(bpm > 0.0)) return std::nullopt;
  const std::string* v = valor_de_rol(memoria, pista, FieldRole::MeasureCount);
  if (!v) return std::nullopt;
  auto m = leer_u32(*v);
  if (!m) return std::nullopt;
  auto q = negras_por_compas(memoria, perfil);
  if (!q) return std::nullopt;
  return (*q * static_cast<double>(*m)) * 60.0 / bpm;
}

}  // namespace vandrelico::validacion
