/*
 * Replaces the content of one pair of .RC0 files without touching the live one. The new copy, with
 * a counter one above the live file's, goes into a temporary, is re-read, and is then renamed over
 * the other file. A marker goes on the volume before the first temporary and is closed after the
 * final checks. The Operacion passed in is shared between pairs: it decides whether audio is still
 * due and whether a failure may bring back the earlier marker.
 */
#include "vandrelico/escritura/par.hpp"

#include "vandrelico/escritura/pruebas.hpp"
#include "vandrelico/escritura/trace.hpp"

namespace vandrelico::escritura {

namespace fs = std::filesystem;
using puntos_de_prueba::Paso;

// The byte comparison catches a bad write; the parsed comparison with esperado catches a
// serializer that lost something, which matching bytes would hide.
Result<void, WriteError> verificar(const fs::path& ruta, std::span<const std::uint8_t> esperados,
                                   const rc0_format::Rc0File& esperado, std::string_view nombre) {
  // From the device, not from the pages the write left in memory: the check is of what the
  // device holds.
  auto leidos = releer_del_dispositivo(ruta);
  if (!leidos) return err(WriteError(WriteError::Io{ruta, leidos.error()}));
  const std::string n(nombre);
  // Sizes go first because this form of std::equal takes its length from leidos and would run past
  // the end of a shorter esperados.
  if (leidos->size() != esperados.size() ||
      !std::equal(leidos->begin(), leidos->end(), esperados.begin())) {
    return err(WriteError(WriteError::Verification{
        n, "lo releído no coincide con lo escrito (" + std::to_string(leidos->size()) +
               " B frente a " + std::to_string(esperados.size()) + " B)"}));
  }
  auto rc0 = rc0_format::parse(std::span<const std::uint8_t>(*leidos));
  if (!rc0) {
    return err(WriteError(
        WriteError::Verification{n, "lo releído ya no es un .RC0 válido: " + rc0.error().message()}));
  }
  if (rc0->write_counter != esperado.write_counter || rc0->name != esperado.name ||
      rc0->revision != esperado.revision || !rc0_format::same_blocks(rc0->blocks, esperado.blocks)) {
    return err(WriteError(WriteError::Verification{
        n, "lo releído se parsea pero no reconstruye lo que se quiso escribir"}));
  }
  return {};
}

namespace {

// The checks after the rename: the target re-read, and the live file untouched and below it.
Result<void, WriteError> comprobar_tras_renombrar(const fs::path& datos, const fs::path& destino,
                                                  const std::string& nombre_destino,
                                                  const std::string& nombre_vivo,
                                                  const Bytes& vivo_antes, const Bytes& serializado,
                                                  const rc0_format::Rc0File& nuevo) {
  // The target is already in place here, so verificar's errors are recast: Verification becomes
  // WrittenMismatch and Io becomes WrittenUnreadable, which tells the caller that the rename did
  // happen.
  if (auto r = verificar(destino, serializado, nuevo, nombre_destino); !r) {
    auto e = std::move(r).error();
    if (auto* v = e.como<WriteError::Verification>()) {
      return err(WriteError(WriteError::WrittenMismatch{v->file, v->detail}));
    }
    if (auto* io = e.como<WriteError::Io>()) {
      return err(WriteError(WriteError::WrittenUnreadable{nombre_destino, io->error}));
    }
    return err(std::move(e));
  }
  auto vivo = leer_archivo(datos / nombre_vivo);
  if (!vivo) return err(WriteError(WriteError::WrittenUnreadable{nombre_destino, vivo.error()}));
  if (*vivo != vivo_antes) {
    return err(WriteError(WriteError::Verification{
        nombre_vivo, "el otro archivo del par cambió durante la escritura"}));
  }
  auto vivo_rc0 = rc0_format::parse(std::span<const std::uint8_t>(*vivo));
  if (!vivo_rc0) return err(WriteError(WriteError::InvalidRc0{nombre_vivo, vivo_rc0.error()}));
  // Equal counters fail too: live 41 and new 42 pass, 42 and 42 do not.
  if (!(vivo_rc0->write_counter < nuevo.write_counter)) {
    return err(WriteError(WriteError::Verification{
        nombre_destino, "el contador escrito (" + std::to_string(nuevo.write_counter) +
                            ") no supera al de " + nombre_vivo + " (" +
                            std::to_string(vivo_rc0->write_counter) +
                            "): el pedal seguiría leyendo el archivo viejo"}));
  }
  return {};
}

}  // namespace

// Returns up to step 5 come before the marker is made, so they have no temporary or marker to
// withdraw. From step 9 to the rename, a failure clears the pair's temporary and settles the
// marker through a Restauracion. After the rename nothing is rolled back.
Result<WriteOutcome, WriteError> write_pair_of_operation(const fs::path& volume, TargetPair pair,
                                                         const rc0_format::Rc0File& content,
                                                         Operacion& op,
                                                         const FuenteDeVolumen& fuente) {
  const bool sistema = pair == TargetPair::System;
  // 1. The content must be this pair's.
  const std::string_view bloque = sistema ? "sys" : "mem";
  // Tested apart from the loop, which would let an empty list through.
  if (content.blocks.empty()) return err(WriteError(WriteError::NotContent{"sin bloques", sistema}));
  for (const auto& b : content.blocks) {
    if (b.name != bloque) return err(WriteError(WriteError::NotContent{b.name, sistema}));
  }

  // 2. The volume, checked again right before it is written.
  auto contadores = check_pedal_volume(volume);
  if (!contadores) return err(WriteError(WriteError::Rejected{std::move(contadores).error()}));

  // 3. The audio travels with the memory pair, once per operation.
  std::vector<AudioPreparado> copias;
  std::vector<std::uint16_t> audio;
  const bool con_audio = !sistema && !op.audio_done;
  if (con_audio) {
    std::optional<AudioListo> listo = std::move(op.audio);
    // A moved-from optional still counts as engaged, so reset is what marks the prepared audio as
    // used. If this call fails before audio_done is set, the next one finds op.audio empty and
    // prepares again from op.jobs.
    op.audio.reset();
    if (!listo) {
      auto r = preparar_audio(volume, op.jobs, fuente);
      if (!r) return err(std::move(r).error());
      listo = std::move(*r);
    }
    // Unknown free space skips the test, and an exact fit passes.
    if (listo->plan.free_bytes && listo->plan.total_bytes > *listo->plan.free_bytes) {
      return err(WriteError(WriteError::NoSpace{listo->plan.total_bytes, *listo->plan.free_bytes}));
    }
    copias = std::move(listo->items);
    for (const auto& c : copias) audio.push_back(c.memory);
  }

  // 4. Live and target file.
  const auto nombres = archivos_del_par(pair);
  const std::uint32_t c1 = contadores->at(std::string(nombres[0]));
  const std::uint32_t c2 = contadores->at(std::string(nombres[1]));
  // If the second file lives with counter 8, the first file becomes the target and is written with
  // 9, whatever counter it had.
  const bool segundo_vivo = vive_el_segundo(c1, c2);
  const std::string vivo(nombres[segundo_vivo ? 1 : 0]);
  const std::string destino(nombres[segundo_vivo ? 0 : 1]);
  const std::uint32_t contador_vivo = segundo_vivo ? c2 : c1;
  // Adding one here would wrap to 0 and rank the new copy below the live one.
  if (contador_vivo == UINT32_MAX) return err(WriteError(WriteError::CounterAtMax{vivo}));
  const std::uint32_t nuevo_contador = contador_vivo + 1;

  // 5. The live file as it is now, to prove afterwards that nothing touched it.
  const fs::path datos = volume / kCarpetaDatos;
  auto vivo_antes = leer_archivo(datos / vivo);
  if (!vivo_antes) return err(WriteError(WriteError::Io{datos / vivo, vivo_antes.error()}));

  // 6-8. Announce the write.
  const fs::path marca = volume / kNombreMarca;
  // Taken before the marker is replaced. It is nullopt if an earlier pair of the operation is
  // already written, and then a failure here does not put the earlier marker back.
  const Restauracion restauracion = op.al_fallar();
  const DatosDeMarca datos_marca{marca, destino, audio, pair};
  if (auto r = crear_marca(datos_marca, op); !r) return err(std::move(r).error());
  puntos_de_prueba::pasar(Paso::TrasMarca);

  // 9. The new copy into the target's temporary.
  rc0_format::Rc0File nuevo = content;
  nuevo.write_counter = nuevo_contador;
  const Bytes serializado = rc0_format::serialize(nuevo);
  const fs::path temporal = ruta_temporal(datos / destino);
  if (auto r = escribir_temporal(temporal, serializado); !r) {
    (void)borrar_si_es_archivo(temporal);  // never a link or a special file planted there
    if (restauracion) devolver_ranura(marca, *restauracion);
    return err(std::move(r).error());
  }
  puntos_de_prueba::pasar(Paso::TrasTemporalDelPar);

  // 10. The audio temporaries.
  AudioEnCurso curso;
  if (!copias.empty()) {
    auto r = escribir_audio_temporal(volume, copias);
    if (!r) {
      retirar_rastro(temporal, marca, restauracion);
      return err(std::move(r).error());
    }
    curso = std::move(*r);
  }

  // 11. Re-read everything before anything takes its place.
  {
    // ra starts as success and stays so when the pair fails, so the first failure is the one
    // reported. Either failure withdraws both the audio and the pair's temporary, while the pair's
    // own files are still as they were.
    auto r = verificar(temporal, serializado, nuevo, destino);
    Result<void, WriteError> ra;
    if (r) ra = verificar_audio(curso.temps);
    if (!r || !ra) {
      curso.retirar();
      retirar_rastro(temporal, marca, restauracion);
      return err(!r ? std::move(r).error() : std::move(ra).error());
    }
  }

  // 12. The audio into place.
  std::vector<std::uint16_t> audio_escrito;
  if (!curso.temps.empty()) {
    auto r = confirmar_audio(curso.temps, datos_marca, op);
    if (!r) {
      // al_fallar is asked again instead of reusing restauracion: if audio_on_volume is set by
      // now, the earlier marker must not return and the audio temporaries are not withdrawn.
      if (!op.audio_on_volume) curso.retirar();
      retirar_rastro(temporal, marca, op.al_fallar());
      return err(std::move(r).error());
    }
    audio_escrito = std::move(*r);
  }
  // Set before the pair's rename, so that after a failed rename a retry with the same op does not
  // copy the audio again.
  if (con_audio) op.audio_done = true;

  // 13. The rename that makes the new copy the live one.
  const Restauracion tras_audio = op.al_fallar();
  const fs::path ruta_destino = datos / destino;
  if (auto e = renombrar(temporal, ruta_destino)) {
    retirar_rastro(temporal, marca, tras_audio);
    if (op.audio_on_volume) return err(WriteError(WriteError::AudioRenamed{ruta_destino, e}));
    return err(WriteError(WriteError::Io{ruta_destino, e}));
  }

  // 14-15. Written, whatever follows; check it and the live file.
  op.anotar_escrito(pair);
  sincronizar_carpeta(datos);
  puntos_de_prueba::pasar(Paso::TrasRenombrarPar);
  if (auto r = comprobar_tras_renombrar(datos, ruta_destino, destino, vivo, *vivo_antes,
                                        serializado, nuevo);
      !r) {
    // The pair stays in written as well. The marker is made again from the updated op rather than
    // closed, and the check's error is returned whatever crear_marca gives.
    op.unverified.push_back(pair);
    (void)crear_marca(datos_marca, op);
    return err(std::move(r).error());
  }

  // 16. Close the marker.
  puntos_de_prueba::pasar(Paso::AntesDeCerrarMarca);
  std::vector<fs::path> sin_quitar, nombrados;
  // cerrar_marca receives both lists to fill, so the loops that copy them into out must come after
  // it.
  WriteOutcome out{pair, destino, nuevo_contador, cerrar_marca(marca, op, pair, &sin_quitar, &nombrados),
                   std::move(audio_escrito), {}, {}};
  for (const auto& r : sin_quitar) out.set_aside_left.push_back(nombre_visible(r.generic_string()));
  for (const auto& r : nombrados) out.set_aside_kept.push_back(nombre_visible(r.generic_string()));
  puntos_de_prueba::pasar(Paso::TrasCerrarMarca);
  return out;
}

}  // namespace vandrelico::escritura
