// The scene: the one editable document. Everything in it that an edit may change is a shared,
// immutable value (the memories one by one, the raw fields of each section, the system sections,
// the audio map, the songs and the orphans), so copying a scene for the undo history costs a few
// references, and a change replaces only the value it touches (copy on write).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vandrelico::modelo {

// A value shared by every copy of its holder and never changed while shared. Reads go straight to
// the value (it converts to `const T&` and forwards the usual container reads); `editar` is the
// only way to change it, and gives this holder a private copy first when anything else holds it.
// Copies compare by value, after a quick test of identity.
template <class T>
class Compartido {
 public:
  using value_type = typename T::value_type;
  using const_iterator = typename T::const_iterator;
  using iterator = const_iterator;
  using size_type = typename T::size_type;

  Compartido() = default;
  Compartido(T valor) : p_(std::make_shared<T>(std::move(valor))) {}  // NOLINT: a value in place of T
  Compartido(std::initializer_list<value_type> l) : Compartido(T(l)) {}

  const T& valor() const { return p_ ? *p_ : vacio(); }
  operator const T&() const { return valor(); }  // NOLINT: read wherever a T is read
  const T* operator->() const { return &valor(); }

  const_iterator begin() const { return valor().begin(); }
  const_iterator end() const { return valor().end(); }
  size_type size() const { return valor().size(); }
  bool empty() const { return valor().empty(); }
  template <class K>
  decltype(auto) operator[](const K& k) const { return valor()[k]; }
  template <class K>
  decltype(auto) at(const K& k) const { return valor().at(k); }
  template <class K>
  decltype(auto) find(const K& k) const { return valor().find(k); }
  template <class K>
  size_type count(const K& k) const { return valor().count(k); }

  // The value, made private to this holder (copied when shared) and writable until the holder is
  // copied again.
  T& editar() {
    if (!p_) p_ = std::make_shared<T>();
    else if (p_.use_count() != 1) p_ = std::make_shared<T>(*p_);
    return *p_;
  }
  // One entry of a map replaced, or added.
  template <class K, class V>
  void poner(K&& clave, V&& valor) {
    editar().insert_or_assign(std::forward<K>(clave), std::forward<V>(valor));
  }

  // The very same value object (not merely an equal one) is held by both.
  bool comparte_con(const Compartido& otro) const { return &valor() == &otro.valor(); }

  friend bool operator==(const Compartido& a, const Compartido& b) {
    return a.comparte_con(b) || a.valor() == b.valor();
  }
  friend bool operator==(const Compartido& a, const T& b) { return a.valor() == b; }

 private:
  static const T& vacio() {
    static const T v;
    return v;
  }
  std::shared_ptr<T> p_;  // null: the empty value
};

// Applies one change to many holders, once per distinct shared value: holders that shared a value
// before share the changed one after, and a value that the change leaves equal stays the same
// object (used to change every snapshot of the history alike).
template <class T>
class UnaVezPorValor {
 public:
  template <class F>
  void aplicar(Compartido<T>& holder, F&& change) {
    for (const auto& [antes, despues] : hechos_) {
      if (antes.comparte_con(holder)) {
        holder = despues;
        return;
      }
    }
    Compartido<T> antes = holder;  // also keeps the old value's address from being reused
    T nuevo = holder.valor();
    change(nuevo);
    if (!(nuevo == holder.valor())) holder = Compartido<T>(std::move(nuevo));
    hechos_.emplace_back(std::move(antes), holder);
  }

 private:
  std::vector<std::pair<Compartido<T>, Compartido<T>>> hechos_;
};

// One section of an RC0 block: its name and its (field, raw value) pairs, exactly as in the file.
// The pairs are shared: copying a section, a memory or a scene copies none of them, and a change
// copies the pairs of the one section it touches.
struct RawSection {
  std::string name;
  Compartido<std::vector<std::pair<std::string, std::string>>> fields;

  friend bool operator==(const RawSection&, const RawSection&) = default;
};

struct SystemSettings {
  Compartido<std::vector<RawSection>> sections;

  friend bool operator==(const SystemSettings&, const SystemSettings&) = default;
};

// One memory of the pedal. Always held through `MemoryPtr`; a memory that is shared is never
// changed (see Scene::edit_memory).
struct Memory {
  std::string name;
  std::vector<RawSection> sections;
  std::uint16_t number = 0;

  friend bool operator==(const Memory&, const Memory&) = default;
};

using MemoryPtr = std::shared_ptr<const Memory>;

// Shares a new memory. Memories must be created as non-const objects (this, or
// std::make_shared<Memory>), because Scene::edit_memory changes an unshared one in place.
inline MemoryPtr compartir(Memory m) { return std::make_shared<Memory>(std::move(m)); }

// The scene's list of memories, held in groups of up to kGrupo shared entries, so that a copy of
// the list costs one reference per group and a change copies only the group it touches. Reads
// are those of a vector of MemoryPtr.
class Memorias {
 public:
  // About the square root of the RC-5's 99 memories: a change copies kGrupo entries and the
  // list of 99 / kGrupo groups.
  static constexpr std::size_t kGrupo = 10;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MemoryPtr;
    using difference_type = std::ptrdiff_t;
    using pointer = const MemoryPtr*;
    using reference = const MemoryPtr&;

    const_iterator() = default;
    const_iterator(const Memorias* m, std::size_t i) : m_(m), i_(i) {}
    reference operator*() const { return (*m_)[i_]; }
    pointer operator->() const { return &(*m_)[i_]; }
    reference operator[](difference_type n) const { return (*m_)[desplazado(n)]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { auto t = *this; ++i_; return t; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator operator--(int) { auto t = *this; --i_; return t; }
    const_iterator& operator+=(difference_type n) { i_ = desplazado(n); return *this; }
    const_iterator& operator-=(difference_type n) { i_ = desplazado(-n); return *this; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

   private:
    std::size_t desplazado(difference_type n) const {
      return static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
    }
    const Memorias* m_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;
  using value_type = MemoryPtr;
  using size_type = std::size_t;

  Memorias() = default;
  Memorias(const std::vector<MemoryPtr>& v);  // NOLINT: a list in place of a vector
  Memorias(std::initializer_list<MemoryPtr> l) : Memorias(std::vector<MemoryPtr>(l)) {}

  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const MemoryPtr& operator[](std::size_t i) const { return (*grupos_[i / kGrupo])[i % kGrupo]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, n_}; }
  operator std::vector<MemoryPtr>() const { return {begin(), end()}; }  // NOLINT

  void push_back(MemoryPtr m);
  // The entry at `i`, writable: its group is made private to this list first, so that nothing
  // but this list and other direct holders of the memory (snapshots of it) can see the change.
  MemoryPtr& editar(std::size_t i);

  // Same length and, position by position, the very same memory objects.
  friend bool operator==(const Memorias& a, const Memorias& b);

 private:
  using Grupo = std::array<MemoryPtr, kGrupo>;  // one allocation with its reference count
  std::vector<std::shared_ptr<Grupo>> grupos_;   // every group but the last one is full
  std::size_t n_ = 0;
};

struct Song {
  std::uint32_t id = 0;
  std::string name;
  std::uint16_t first = 0;
  std::uint16_t last = 0;

  friend bool operator==(const Song&, const Song&) = default;
};

// Where a saved or referenced audio file lives; the package manifest shares this type.
enum class OrigenGuardado : std::uint8_t { Device, Embedded };

// The states of an AudioRef, declared outside it so that their member initialisers are usable
// inside the variant.
struct AudioRefPresent {
  std::uint64_t size_bytes = 0;
  std::uint64_t declared_frames = 0;  // 0 when the memory declares none or it is not a number
  friend bool operator==(const AudioRefPresent&, const AudioRefPresent&) = default;
};
struct AudioRefMissing {
  friend bool operator==(const AudioRefMissing&, const AudioRefMissing&) = default;
};
struct AudioRefSeveral {
  friend bool operator==(const AudioRefSeveral&, const AudioRefSeveral&) = default;
};

struct AudioRefState {
  using Present = AudioRefPresent;  // one WAV file found, recorded or imported
  using Missing = AudioRefMissing;  // audio declared, no WAV file in the track folder
  using Several = AudioRefSeveral;  // two or more WAV files in the track folder

  std::variant<Present, Missing, Several> v;

  friend bool operator==(const AudioRefState&, const AudioRefState&) = default;
};

struct AudioRef {
  AudioRefState state;
  std::filesystem::path path;                    // relative to the scene's root
  std::optional<std::filesystem::path> pending;  // when present, holds the audio's bytes
  std::optional<std::string> file_name;
  std::uint16_t slot = 0;
  OrigenGuardado origin = OrigenGuardado::Device;

  friend bool operator==(const AudioRef&, const AudioRef&) = default;
};

struct OrphanAudio {
  std::uint16_t slot = 0;
  std::filesystem::path path;  // relative to the scene's root
  std::uint64_t size_bytes = 0;

  friend bool operator==(const OrphanAudio&, const OrphanAudio&) = default;
};

// {"slot", "path", "size_bytes"} in this order.
void to_json(nlohmann::ordered_json& j, const OrphanAudio& o);

using MapaDeAudio = std::map<std::uint16_t, AudioRef>;

struct Scene {
  std::string name;
  std::string captured_at;
  std::string device_profile;
  std::optional<std::string> firmware;
  std::optional<std::string> device_id;
  SystemSettings system;
  Memorias memories;
  Compartido<MapaDeAudio> audio;  // change it with `poner` (one entry) or `editar`
  Compartido<std::vector<Song>> songs;
  Compartido<std::vector<OrphanAudio>> orphans;

  // Runs `change` on the first memory numbered `number`, after giving the scene a private copy
  // of it when anything else (a snapshot, a saved-state record) still holds it. False, without
  // running the change, when no memory has that number.
  bool edit_memory(std::uint16_t number, const std::function<void(Memory&)>& change);

  // Memories compare by identity (two scenes are equal only when they hold the same memory
  // objects); everything else by value.
  friend bool operator==(const Scene&, const Scene&) = default;
};

// Sets the first `field` pair of the first section named `section`. Later sections of the same
// name are not searched. False (and nothing changes) when that pair does not exist.
bool set_field_in(std::vector<RawSection>& sections, std::string_view section,
                  std::string_view field, std::string value);

}  // namespace vandrelico::modelo
