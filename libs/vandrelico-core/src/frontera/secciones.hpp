// Lookup of a value inside a list of raw sections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vandrelico/modelo/scene.hpp"

namespace vandrelico::frontera {

// The first pair of `field` in the first section named `section`; null when either is missing.
inline const std::string* buscar(const std::vector<modelo::RawSection>& sections,
                                 std::string_view section, std::string_view field) {
  for (const modelo::RawSection& s : sections) {
    if (s.name != section) continue;
    for (const auto& [nombre, raw] : s.fields) {
      if (nombre == field) return &raw;
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace vandrelico::frontera
