// The RC-5's link settings, as the command layer fills them from its profile.
#pragma once

#include "storage_link/link.hpp"

inline storage_link::LinkConfig rc5_config() {
  storage_link::LinkConfig c;
  c.midi_port = "BOSS_RC-5";
  c.volume_label = "BOSS RC-5";
  c.volume_marker = "ROLAND/DATA";
  c.timeout = std::chrono::milliseconds(10000);
  c.poll_interval = std::chrono::milliseconds(250);
  c.model_id = {0x00, 0x00, 0x00, 0x76};
  c.edit_mode_address = {0x7F, 0x70, 0x00, 0x00};
  c.device_id = 0x10;
  return c;
}
