/*
 * Creates, renames and ungroups songs, which are ranges of memory numbers counted from 1 with both
 * ends included. Each operation checks the request and the scene first, and only then records the
 * scene in history_ and changes its song list, so a refused request leaves no change and no undo
 * step. Creating may take two calls: without `confirm` an overlap only returns the songs it hits,
 * and with `confirm` those songs are trimmed, split or removed.
 */
#include <algorithm>
#include <limits>

#include "vandrelico/frontera/workspace.hpp"

namespace vandrelico::frontera {

using modelo::Song;

namespace {

SongView vista(const Song& c) { return SongView{c.id, c.name, c.first, c.last}; }

}  // namespace

Result<CreateSongOutcome, EditError> Workspace::create_song(std::uint16_t first,
                                                            std::uint16_t last,
                                                            std::string_view name, bool confirm) {
  if (first < 1 || first > last || last > profile_.memory_count) {
    return err(EditError(EditError::InvalidRange{first, last}));
  }
  if (!scene_) return err(EditError(EditError::NoScene{}));

  const std::vector<Song>& actuales = scene_->songs;
  std::vector<SongView> afectadas;
  std::uint64_t partidas = 0;
  std::uint32_t mayor = 0;
  for (const Song& c : actuales) {
    mayor = std::max(mayor, c.id);
    // Two inclusive ranges meet when each starts no later than the other ends: 4-6 meets 6-9 but
    // not 7-9.
    if (c.first <= last && c.last >= first) {
      afectadas.push_back(vista(c));
      if (c.first < first && c.last > last) ++partidas;
    }
  }
  if (!afectadas.empty() && !confirm) {
    return CreateSongOutcome{SongConflict{std::move(afectadas)}};
  }
  // Ids come from the package's manifest: the ones this creation needs must stay below the top.
  const std::uint64_t base = actuales.empty() ? 1 : std::uint64_t{mayor} + 1;
  // A split song gives up its id for two new ones and the created song takes one more, so this sum
  // is the last id used: with a highest id of 5 and one split, the pieces get 6 and 7 and the new
  // song 8. It is computed in 64 bits so that it cannot wrap before the test.
  if (base + 2 * partidas > std::numeric_limits<std::uint32_t>::max()) {
    return err(EditError(EditError::SongIdsExhausted{}));
  }
  auto siguiente = static_cast<std::uint32_t>(base);

  history_.record(*scene_);
  std::vector<Song> nuevas;
  for (const Song& c : actuales) {
    // A request for 4-6 over a song 1-10 leaves 1-3 and 7-10; a song cut on one side only keeps
    // its id and name. `antes` implies first > 0 and `despues` implies last < 65535, so neither
    // first - 1 nor last + 1 wraps.
    const bool antes = c.first < first;
    const bool despues = c.last > last;
    if (c.first > last || c.last < first) {
      nuevas.push_back(c);
    } else if (antes && despues) {
      nuevas.push_back(Song{siguiente, c.name + " (1)", c.first,
                            static_cast<std::uint16_t>(first - 1)});
      nuevas.push_back(Song{siguiente + 1, c.name + " (2)", static_cast<std::uint16_t>(last + 1),
                            c.last});
      siguiente += 2;
    } else if (antes) {
      nuevas.push_back(Song{c.id, c.name, c.first, static_cast<std::uint16_t>(first - 1)});
    } else if (despues) {
      nuevas.push_back(Song{c.id, c.name, static_cast<std::uint16_t>(last + 1), c.last});
    }
    // A song wholly inside the request is removed.
  }
  Song creada{siguiente, std::string(name), first, last};
  nuevas.push_back(creada);
  std::stable_sort(nuevas.begin(), nuevas.end(),
                   [](const Song& a, const Song& b) { return a.first < b.first; });
  scene_->songs = std::move(nuevas);
  return CreateSongOutcome{SongCreated{vista(creada)}};
}

Result<SongView, EditError> Workspace::rename_song(std::uint32_t id, std::string_view name) {
  if (!scene_) return err(EditError(EditError::NoScene{}));
  auto it = std::find_if(scene_->songs.begin(), scene_->songs.end(),
                         [&](const Song& c) { return c.id == id; });
  if (it == scene_->songs.end()) return err(EditError(EditError::NoSuchSong{id}));
  // Kept as an index, so that no iterator taken from the read-only view is used on the vector
  // editar() hands out.
  const auto posicion = it - scene_->songs.begin();
  history_.record(*scene_);
  Song& cancion = scene_->songs.editar()[static_cast<std::size_t>(posicion)];
  cancion.name = std::string(name);
  return vista(cancion);
}

Result<void, EditError> Workspace::ungroup_song(std::uint32_t id) {
  if (!scene_) return err(EditError(EditError::NoScene{}));
  const bool existe = std::any_of(scene_->songs.begin(), scene_->songs.end(),
                                  [&](const Song& c) { return c.id == id; });
  if (!existe) return err(EditError(EditError::NoSuchSong{id}));
  history_.record(*scene_);
  std::erase_if(scene_->songs.editar(), [&](const Song& c) { return c.id == id; });
  return {};
}

}  // namespace vandrelico::frontera
