// Any bytes: parse must accept or refuse without crashing, and every accepted input must be
// written back by serialize to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "rc0_format/rc0.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = rc0_format::parse(std::span<const std::uint8_t>(data, size));
  if (!file.ok()) {
    (void)file.error().message();
    return 0;
  }
  auto bytes = rc0_format::serialize(*file);
  if (bytes.size() != size || (size != 0 && std::memcmp(bytes.data(), data, size) != 0)) __builtin_trap();
  return 0;
}
