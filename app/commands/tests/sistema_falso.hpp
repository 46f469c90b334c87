// The pedal side of the link for tests: the storage link's fake pedal behind the MIDI seam, its
// clock that moves only when someone waits, volumes that count as mounted by the test's word until
// an eject takes them, and an eject that fails or hangs on demand.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

#include "commands/pedal_system.hpp"
#include "fake_pedal.hpp"

namespace banco {

class SistemaFalso final : public vandrelico::commands::PedalSystem {
 public:
  explicit SistemaFalso(storage_link::LinkConfig config) : pedal(reloj, std::move(config)) {}

  FakeClock reloj;
  FakePedal pedal;
  bool hay_puerto = true;
  bool abrir_lanza = false;
  // Made visible when the pedal is told to enter storage mode (its volume appears).
  std::optional<std::filesystem::path> aparece_al_entrar;
  std::set<std::filesystem::path> montados;
  std::optional<std::string> fallo_al_expulsar;
  // An eject whose look at the volume hangs (a device that stopped answering): given up meanwhile,
  // it does nothing once the look ends.
  bool expulsion_colgada = false;
  // An eject whose tool hangs: it is ended at its limit.
  bool herramienta_colgada = false;
  // Volumes with another disk mounted under them at their folder: their eject leaves that disk.
  std::set<std::filesystem::path> con_otro_debajo;
  // A look at the volume's files that hangs (a device gone from under its mount).
  bool registro_colgado = false;

  int abiertos = 0;
  std::vector<std::filesystem::path> expulsados;
  // Set-play messages sent while a volume was still mounted: the pedal would have pulled it away.
  int left_storage_while_mounted = 0;

  // Waits (a few seconds at most) until `n` ejects have begun; whether they did.
  bool ejects_started(int n) {
    std::unique_lock l(mutex_);
    return cv_.wait_for(l, std::chrono::seconds(5), [&] { return started_ >= n; });
  }
  // The ejects so far, while ejects abandoned by their commands may still be running.
  std::vector<std::filesystem::path> ejected() {
    std::lock_guard l(mutex_);
    return expulsados;
  }

  void soltar_la_expulsion() {
    {
      std::lock_guard l(mutex_);
      expulsion_colgada = false;
      herramienta_colgada = false;
      registro_colgado = false;
    }
    cv_.notify_all();
  }

  vandrelico::Result<std::unique_ptr<storage_link::Transport>, storage_link::LinkError> open_midi(
      const storage_link::LinkConfig& config) override {
    if (abrir_lanza) throw std::runtime_error("MIDI roto");
    if (!hay_puerto) return vandrelico::err(storage_link::LinkError{storage_link::LinkError::NoPort, config.midi_port});
    ++abiertos;
    return std::unique_ptr<storage_link::Transport>(std::make_unique<Cable>(*this, config));
  }
  storage_link::Clock& clock() override { return reloj; }
  // A volume the test mounted whose marker folder is there; its device a number of its own.
  vandrelico::Result<storage_link::PedalMount, storage_link::LinkError> record_mount(
      const std::filesystem::path& path, const std::string& marker,
      const std::vector<std::filesystem::path>&) override {
    std::unique_lock l(mutex_);
    cv_.wait(l, [&] { return !registro_colgado; });
    std::error_code ec;
    if (!montados.contains(path) || !std::filesystem::is_directory(path / marker, ec)) {
      return vandrelico::err(storage_link::LinkError{storage_link::LinkError::Eject, path.string() + " no es un volumen montado"});
    }
    ++grabados_;
    return storage_link::PedalMount{path, path.string(), "0:" + std::to_string(grabados_), std::nullopt, std::nullopt, std::nullopt, marker};
  }
  // Ejects one at a time, as the real one does; a volume no longer mounted is success at once.
  vandrelico::Result<void, storage_link::LinkError> eject(const storage_link::PedalMount& volume,
                                                          std::chrono::milliseconds time_limit,
                                                          storage_link::EjectTicket& ticket) override {
    std::unique_lock l(mutex_);
    ++started_;
    cv_.notify_all();
    cv_.wait(l, [&] { return !expulsion_colgada; });
    if (!montados.contains(volume.path)) return {};
    if (!ticket.start_tool()) return vandrelico::err(storage_link::eject_withdrawn(ticket.stage(), ticket.limit()));
    struct Ended {
      storage_link::EjectTicket& t;
      ~Ended() { t.tool_ended(); }
    } ended{ticket};
    if (!cv_.wait_for(l, time_limit, [&] { return !herramienta_colgada; })) {
      return vandrelico::err(storage_link::eject_timed_out(time_limit));
    }
    expulsados.push_back(volume.path);
    if (fallo_al_expulsar) return vandrelico::err(storage_link::LinkError{storage_link::LinkError::Eject, *fallo_al_expulsar});
    if (!con_otro_debajo.erase(volume.path)) montados.erase(volume.path);
    return {};
  }

 private:
  // One opened MIDI link: forwards to the fake pedal.
  class Cable final : public storage_link::Transport {
   public:
    Cable(SistemaFalso& s, storage_link::LinkConfig c) : s_(s), c_(std::move(c)) {}
    vandrelico::Result<void, storage_link::LinkError> send(std::span<const std::uint8_t> m) override {
      if (s_.aparece_al_entrar &&
          storage_link::Bytes(m.begin(), m.end()) == storage_link::set_message(c_, storage_link::kModeStorage)) {
        std::filesystem::create_directories(*s_.aparece_al_entrar);
      }
      if (storage_link::Bytes(m.begin(), m.end()) == storage_link::set_message(c_, storage_link::kModePlay)) {
        std::lock_guard l(s_.mutex_);
        if (!s_.montados.empty()) ++s_.left_storage_while_mounted;
      }
      return s_.pedal.send(m);
    }
    std::optional<storage_link::Bytes> recv(storage_link::Duration wait) override { return s_.pedal.recv(wait); }

   private:
    SistemaFalso& s_;
    storage_link::LinkConfig c_;
  };

  std::mutex mutex_;
  std::condition_variable cv_;
  int started_ = 0;
  int grabados_ = 0;
};

}  // namespace banco
