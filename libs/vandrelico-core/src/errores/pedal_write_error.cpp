/*
 * Maps failures of a write to the pedal to fixed codes, Spanish messages and the WriteFailure that
 * is serialised as JSON. PedalWriteError wraps the lower-level WriteError and adds cases of its
 * own; for a plain write failure its code and message come straight from the inner error.
 * para_la_interfaz joins code, message and any partial result, PedalWriteFailure adds the identity
 * on top, and to_json gives the whole its JSON shape.
 */
#include "vandrelico/errores/pedal_write_error.hpp"

#include <nlohmann/json.hpp>

namespace vandrelico::errores {

namespace {

using escritura::RejectReason;
using escritura::WriteError;
}  // namespace

// The closing static_assert depends on T, so it is evaluated only for a type that reaches that
// branch: an alternative added to the variant without a code stops the build here.
std::string_view codigo_de_escritura(const WriteError& error) {
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, WriteError::Rejected>) {
          switch (e.reason.kind) {
            case RejectReason::Kind::MissingFiles: return "write.missingFiles";
            case RejectReason::Kind::UnreadableFile: return "write.unreadableFile";
            // These three kinds share one code, so a caller that needs to tell them apart can't do
            // it by the code.
            case RejectReason::Kind::NotAFolder:
            case RejectReason::Kind::NoDataFolder:
            case RejectReason::Kind::SymlinkInStructure: return "write.notAPedalVolume";
          }
          return "write.notAPedalVolume";
        } else if constexpr (std::is_same_v<T, WriteError::Io>) return "write.io";
        else if constexpr (std::is_same_v<T, WriteError::InvalidRc0>) return "write.format";
        else if constexpr (std::is_same_v<T, WriteError::Marker>) return "write.marker";
        else if constexpr (std::is_same_v<T, WriteError::Symlink>) return "write.symlinkInPath";
        else if constexpr (std::is_same_v<T, WriteError::Verification>) return "write.verification";
        else if constexpr (std::is_same_v<T, WriteError::WrittenUnreadable>) return "write.writtenUnverified";
        else if constexpr (std::is_same_v<T, WriteError::WrittenMismatch>) return "write.writtenMismatch";
        else if constexpr (std::is_same_v<T, WriteError::CounterAtMax>) return "write.counterOverflow";
        else if constexpr (std::is_same_v<T, WriteError::NotContent>) return "write.contentMismatch";
        else if constexpr (std::is_same_v<T, WriteError::AmbiguousAudio>) return "write.audioAmbiguous";
        else if constexpr (std::is_same_v<T, WriteError::NoSpace>) return "write.pedalNoSpace";
        else if constexpr (std::is_same_v<T, WriteError::AudioInterrupted>) return "write.audioPartial";
        else if constexpr (std::is_same_v<T, WriteError::BadAudioName>) return "write.audioBadName";
        else if constexpr (std::is_same_v<T, WriteError::AudioRenamed>) return "write.audioWithoutMemories";
        else static_assert(!sizeof(T*), "a variant without its case");
      },
      error.v);
}

// The code is fixed and the detail is copied into a string of its own, so the caller's text need
// not outlive the call. Identity and partial stay empty and come out as null in the JSON.
WriteFailure WriteFailure::de_la_ventana(std::string_view detail) {
  return WriteFailure{"write.app", std::string(detail), std::nullopt, std::nullopt};
}

// The four top-level keys are written every time: an absent identity or partial becomes null
// instead of being left out, so a reader can look up each key without testing for it first.
void to_json(nlohmann::json& j, const WriteFailure& f) {
  // nlohmann::json keeps its keys sorted, which is the order the front end receives.
  j = nlohmann::json::object();
  j["code"] = f.code;
  j["detail"] = f.detail;
  if (f.identity) {
    nlohmann::json id = nlohmann::json::object();
    // Set to an object before the loop, because a default json value is null: with no counters
    // this stays {}.
    id["counters"] = nlohmann::json::object();
    for (const auto& [archivo, contador] : f.identity->counters) id["counters"][archivo] = contador;
    id["volume_id"] = f.identity->volume_id ? nlohmann::json(*f.identity->volume_id) : nlohmann::json();
    j["identity"] = std::move(id);
  } else {
    j["identity"] = nullptr;
  }
  if (f.partial) {
    nlohmann::json p = nlohmann::json::object();
    p["failed"] = paquete::texto_json(f.partial->failed);
    // An array from the start for the same reason: when nothing was written the reader gets [] and
    // not null.
    p["written"] = nlohmann::json::array();
    for (auto par : f.partial->written) p["written"].push_back(paquete::texto_json(par));
    j["partial"] = std::move(p);
  } else {
    j["partial"] = nullptr;
  }
}

std::string_view PedalWriteError::codigo() const {
  return std::visit(
      [](const auto& e) -> std::string_view {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) {
          return "write.noScene";
        } else if constexpr (std::is_same_v<T, Write>) {
          return codigo_de_escritura(e.error);
        } else if constexpr (std::is_same_v<T, VolumeChanged>) {
          // Every change other than OtraUnidad takes the second code, so a value added to the enum
          // would land there without a build error.
          return e.cambio == escritura::CambioDeUnidad::OtraUnidad ? "write.differentPedal"
                                                                   : "write.pedalUsedSince";
        } else if constexpr (std::is_same_v<T, Partial>) {
          // The code of the inner error is not reported for a partial write; that error shows only
          // through the text that mensaje() appends.
          return "write.partial";
        } else {
          static_assert(!sizeof(T*), "a variant without its case");
        }
      },
      v);
}

std::string PedalWriteError::mensaje() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoScene>) {
          return std::string(kSinEscena);
        } else if constexpr (std::is_same_v<T, Write>) {
          return e.error.mensaje();
        } else if constexpr (std::is_same_v<T, VolumeChanged>) {
          return std::string("el volumen no es el mismo que se validó al conectar: ") +
                 escritura::nombre(e.cambio);
        } else if constexpr (std::is_same_v<T, Partial>) {
          // nombres_es takes bare pairs, so they are pulled out of the written items first, in the
          // same order.
          std::vector<paquete::TargetPair> pares;
          for (const auto& w : e.written) pares.push_back(w.pair);
          return "se escribió " + paquete::nombres_es(pares) + " pero falló " +
                 std::string(paquete::nombre_es(e.failed)) + ": " + e.error.mensaje();
        } else {
          static_assert(!sizeof(T*), "a variant without its case");
        }
      },
      v);
}

WriteFailure PedalWriteError::para_la_interfaz() const {
  WriteFailure f{std::string(codigo()), mensaje(), std::nullopt, std::nullopt};
  // The pointer is null when the error holds another type, and partial then stays empty. Of each
  // written item only its pair is passed on.
  if (const auto* p = como<Partial>()) {
    PartialWrite parcial;
    for (const auto& w : p->written) parcial.written.push_back(w.pair);
    parcial.failed = p->failed;
    f.partial = std::move(parcial);
  }
  return f;
}

// PedalWriteError leaves the identity empty in its own conversion, so it has to be filled in after
// that call.
WriteFailure PedalWriteFailure::para_la_interfaz() const {
  WriteFailure f = error.para_la_interfaz();
  f.identity = identity;
  return f;
}

}  // namespace vandrelico::errores
