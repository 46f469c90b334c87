#include "vandrelico/modelo/scene.hpp"

#include <nlohmann/json.hpp>

namespace vandrelico::modelo {

void to_json(nlohmann::ordered_json& j, const OrphanAudio& o) {
  j = nlohmann::ordered_json::object();
  j["slot"] = o.slot;
  j["path"] = o.path.generic_string();
  j["size_bytes"] = o.size_bytes;
}

Memorias::Memorias(const std::vector<MemoryPtr>& v) {
  grupos_.reserve((v.size() + kGrupo - 1) / kGrupo);
  for (const MemoryPtr& m : v) push_back(m);
}

void Memorias::push_back(MemoryPtr m) {
  if (n_ % kGrupo == 0) {
    grupos_.push_back(std::make_shared<Grupo>());
  } else if (grupos_.back().use_count() != 1) {
    grupos_.back() = std::make_shared<Grupo>(*grupos_.back());
  }
  (*grupos_.back())[n_ % kGrupo] = std::move(m);
  ++n_;
}

MemoryPtr& Memorias::editar(std::size_t i) {
  std::shared_ptr<Grupo>& g = grupos_[i / kGrupo];
  if (g.use_count() != 1) g = std::make_shared<Grupo>(*g);
  return (*g)[i % kGrupo];
}

bool operator==(const Memorias& a, const Memorias& b) {
  if (a.n_ != b.n_) return false;
  for (std::size_t k = 0; k < a.grupos_.size(); ++k) {
    // Unused entries of the last group are null in both.
    if (a.grupos_[k] != b.grupos_[k] && *a.grupos_[k] != *b.grupos_[k]) return false;
  }
  return true;
}

bool Scene::edit_memory(std::uint16_t number, const std::function<void(Memory&)>& change) {
  for (std::size_t i = 0; i < memories.size(); ++i) {
    if (!memories[i] || memories[i]->number != number) continue;
    // With its group private to this scene, the memory's own count says whether a snapshot or
    // the saved-state record still holds it; then the change goes to a private copy.
    MemoryPtr& m = memories.editar(i);
    if (m.use_count() != 1) m = std::make_shared<Memory>(*m);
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
    const auto& pares = s.fields.valor();
    for (std::size_t i = 0; i < pares.size(); ++i) {
      if (pares[i].first == field) {
        s.fields.editar()[i].second = std::move(value);  // copies this section's pairs if shared
        return true;
      }
    }
    return false;  // only the first section of that name counts
  }
  return false;
}

}  // namespace vandrelico::modelo
