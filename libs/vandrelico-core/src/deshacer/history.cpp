/*
 * Keeps two stacks of whole scenes. A step back or forward pops one stack and pushes the caller's
 * current scene on the other; recording a new scene empties the redo stack.
 */
#include "vandrelico/deshacer/history.hpp"

#include <utility>

namespace vandrelico::deshacer {

void History::record(const modelo::Scene& scene) {
  undo_.push_back(scene);
  redo_.clear();
}

std::optional<modelo::Scene> History::undo(modelo::Scene current) {
  // With nothing to undo, both stacks stay as they were.
  if (undo_.empty()) return std::nullopt;
  modelo::Scene top = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(std::move(current));
  return top;
}

std::optional<modelo::Scene> History::redo(modelo::Scene current) {
  if (redo_.empty()) return std::nullopt;
  modelo::Scene top = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(std::move(current));
  return top;
}

void History::para_cada_escena(const std::function<void(modelo::Scene&)>& change) {
  for (modelo::Scene& s : undo_) change(s);
  for (modelo::Scene& s : redo_) change(s);
}

}  // namespace vandrelico::deshacer
