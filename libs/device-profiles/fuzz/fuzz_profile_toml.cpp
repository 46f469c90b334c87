// Any text: from_toml must return a profile or an error, never crash; an accepted profile
// must survive its JSON form and a deep copy.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device_profiles/json.hpp"
#include "device_profiles/profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto profile = device_profiles::DeviceProfile::from_toml(text);
  if (!profile.ok()) {
    (void)profile.error().debug_text();
    return 0;
  }
  device_profiles::DeviceProfile copy = *profile;
  if (!(copy == *profile)) __builtin_trap();
  (void)device_profiles::to_json(copy);
  return 0;
}
