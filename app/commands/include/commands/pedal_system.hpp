// What the pedal-link commands need from the system: the MIDI ports, the clock of the link's
// waits, and the record and eject of the pedal's volume. The real one talks to the system; tests put
// the storage link's fake pedal behind it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage_link/link.hpp"
#include "storage_link/volume.hpp"
#include "vandrelico/result.hpp"

namespace vandrelico::commands {

class PedalSystem {
 public:
  virtual ~PedalSystem() = default;
  // Opens the MIDI link to the pedal (MidiTransport::open on the real system).
  virtual Result<std::unique_ptr<storage_link::Transport>, storage_link::LinkError> open_midi(
      const storage_link::LinkConfig& config) = 0;
  // The clock of every wait of the link. Called from worker threads and the main thread.
  virtual storage_link::Clock& clock() = 0;
  // The pedal's volume at `path` recorded as storage_link::record_mount does: a mounted volume
  // directly in one of the volumes folders that shows `marker`; an error for anything else.
  virtual Result<storage_link::PedalMount, storage_link::LinkError> record_mount(
      const std::filesystem::path& path, const std::string& marker,
      const std::vector<std::filesystem::path>& volumes_roots) = 0;
  // Ejects the recorded volume as storage_link::eject does: a tool still running at `time_limit`
  // is ended, and an eject withdrawn through `ticket` before its tool starts never acts.
  virtual Result<void, storage_link::LinkError> eject(const storage_link::PedalMount& volume,
                                                      std::chrono::milliseconds time_limit,
                                                      storage_link::EjectTicket& ticket) = 0;
};

// MidiTransport, the steady clock, record_mount and eject of the storage link.
std::shared_ptr<PedalSystem> real_pedal_system();

}  // namespace vandrelico::commands
