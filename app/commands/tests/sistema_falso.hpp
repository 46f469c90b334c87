// The pedal side of the link for tests: the storage link's fake pedal behind the MIDI seam, its
// clock that moves only when someone waits, volumes that count as mounted by the test's word, and
// an eject that fails or hangs on demand.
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
  bool expulsion_colgada = false;

  int abiertos = 0;
  std::vector<std::filesystem::path> expulsados;

  void soltar_la_expulsion() {
    {
      std::lock_guard l(mutex_);
      expulsion_colgada = false;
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
  bool is_mounted_volume(const std::filesystem::path& path, const std::vector<std::filesystem::path>&) override {
    return montados.contains(path);
  }
  vandrelico::Result<void, storage_link::LinkError> eject(const std::filesystem::path& path,
                                                          const std::vector<std::filesystem::path>&,
                                                          std::chrono::milliseconds) override {
    std::unique_lock l(mutex_);
    cv_.wait(l, [&] { return !expulsion_colgada; });
    expulsados.push_back(path);
    if (fallo_al_expulsar) return vandrelico::err(storage_link::LinkError{storage_link::LinkError::Eject, *fallo_al_expulsar});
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
      return s_.pedal.send(m);
    }
    std::optional<storage_link::Bytes> recv(storage_link::Duration wait) override { return s_.pedal.recv(wait); }

   private:
    SistemaFalso& s_;
    storage_link::LinkConfig c_;
  };

  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace banco
