#include "vandrelico/modelo/scene.hpp"

#include <nlohmann/json.hpp>

namespace vandrelico::modelo {

void to_json(nlohmann::ordered_json& j, const OrphanAudio& o) {
  j = nlohmann::ordered_json::object();
  j["slot"] = o.slot;
  j["path"] = o.path.generic_string();
  j["size_bytes"] = o.size_bytes;
}

bool Scene::edit_memory(std::uint16_t number, const std::function<void(Memory&)>& change) {
  for (MemoryPtr& m : memories) {
    if (!m || m->number != number) continue;
    if (m.use_count() != 1) {
      // Someone else (a snapshot, the saved-state record) still holds it: edit a private copy.
      m = std::make_shared<Memory>(*m);
    }
    // Every memory is created non-const behind the const pointer, and nothing else holds this
    // one now, so changing it in place is safe.
    change(const_cast<Memory&>(*m));
    return true;
  }
  return false;
}

bool set_field_in(std::vector<RawSection>& sections, std::string_view section,
                  std::string_view field, std::string value) {
  for (RawSection& s : sections) {
    if (s.name != section) continue;
    for (auto& [name, raw] : s.fields) {
      if (name == field) {
        raw = std::move(value);
        return true;
      }
    }
    return false;  // only the first section of that name counts
  }
  return false;
}

}  // namespace vandrelico::modelo
