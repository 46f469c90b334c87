// Undo history: two stacks of whole-scene snapshots. Snapshots share every value that an edit did
// not change (memories, section pairs, audio map, songs, orphans) with each other and with the
// current scene, so a snapshot costs a few references plus what its edit replaced.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "vandrelico/modelo/scene.hpp"

namespace vandrelico::deshacer {

class History {
 public:
  // Pushes a copy of `scene` (as it was before a change) and forgets everything redoable.
  void record(const modelo::Scene& scene);

  // Swap with the top of the undo stack: `current` goes onto redo. None (and `current` is
  // dropped) when there is nothing to undo.
  std::optional<modelo::Scene> undo(modelo::Scene current);
  // The same with the stacks exchanged. A redo keeps the rest of the redo stack.
  std::optional<modelo::Scene> redo(modelo::Scene current);

  // Runs `change` on every snapshot: the undo stack bottom to top, then the redo stack bottom to
  // top.
  void para_cada_escena(const std::function<void(modelo::Scene&)>& change);

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  // Bottom first; the last element is the top.
  const std::vector<modelo::Scene>& undo_stack() const { return undo_; }
  const std::vector<modelo::Scene>& redo_stack() const { return redo_; }

 private:
  std::vector<modelo::Scene> undo_;
  std::vector<modelo::Scene> redo_;
};

}  // namespace vandrelico::deshacer
