// DeviceProfile::from_toml: the TOML text mapped onto the profile types, key by key.
//
// Rules at every level: keys match exactly; unknown keys are skipped; a required key that is
// absent fails; others take their default; each value must have its field's TOML type and
// fit its width. A table may also be given as an array of its values in declaration order
// (trailing keys with defaults may be left off), and an enumerated value as a table whose
// only key is the variant's name, holding an empty table or array.
#include <array>
#include <limits>
#include <type_traits>

#include <toml++/toml.h>

#include "device_profiles/profile.hpp"

namespace device_profiles {
namespace {

// Passed by reference through all the readers: it holds the key path of the value being read and
// the error. Readers return false as soon as something fails, so the stored error is that of the
// first failure.
class Ctx {
 public:
  // Always false, so that readers can `return ctx.fail(...)`.
  bool fail(const toml::node& at, std::string message) {
    return fail_at(at.source().begin, std::move(message));
  }
  // The path is copied at the moment of failure. While the false result travels back up, the Scope
  // destructors shorten path_, and by the end it no longer names the value.
  bool fail_at(const toml::source_position& pos, std::string message) {
    error_.message = std::move(message);
    error_.key_path = path_;
    error_.line = pos.line;
    error_.column = pos.column;
    return false;
  }

  // Keeps the key path of the value being read for the error.
  class Scope {
   public:
    // The length is noted before anything is appended, so the destructor can cut back to it.
    // Starting from "section", index 0 gives "section[0]", key "field" gives "section[0].field"
    // and index 2 gives "section[0].field[2]". A key at the top level gets no leading dot.
    Scope(Ctx& ctx, std::string_view key, bool index) : ctx_(ctx), size_(ctx.path_.size()) {
      if (index) {
        ctx.path_ += '[';
        ctx.path_ += key;
        ctx.path_ += ']';
      } else {
        if (!ctx.path_.empty()) ctx.path_ += '.';
        ctx.path_ += key;
      }
    }
    // Cutting to a saved length is right only if scopes end in reverse order of creation, which
    // holds for local variables in nested blocks.
    ~Scope() { ctx_.path_.resize(size_); }
    // A copy would cut the path a second time when destroyed. key() and index() can still return
    // by value because the result is built directly in the caller's variable.
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Ctx& ctx_;
    std::size_t size_;
  };
  // Keep the result in a named local: an unnamed one is destroyed at the end of its statement,
  // before the nested read runs.
  Scope key(std::string_view k) { return Scope(*this, k, false); }
  Scope index(std::size_t i) { return Scope(*this, std::to_string(i), true); }

  // Moves the error out, so it is meant to be called once, after a reader has returned false.
  ProfileError take_error() { return std::move(error_); }

 private:
  std::string path_;
  ProfileError error_;
};

// Strings, integers and booleans are shown with their value, the other types by name alone; for
// instance the integer 5 gives "integer `5`".
std::string type_text(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: return "string \"" + std::string(n.as_string()->get()) + "\"";
    case toml::node_type::integer: return "integer `" + std::to_string(n.as_integer()->get()) + "`";
    case toml::node_type::floating_point: return "floating point";
    case toml::node_type::boolean: return n.as_boolean()->get() ? "boolean `true`" : "boolean `false`";
    case toml::node_type::table: return "map";
    case toml::node_type::array: return "sequence";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    default: return "value";
  }
}

bool wrong_type(Ctx& ctx, const toml::node& n, std::string_view expected) {
  return ctx.fail(n, "invalid type: " + type_text(n) + ", expected " + std::string(expected));
}

// ---- scalar readers

bool read(Ctx& ctx, const toml::node& n, std::string& out) {
  // as_string() returns null for any other node type, so nothing is converted: the integer 5 is
  // not accepted where "5" is wanted.
  const auto* s = n.as_string();
  if (!s) return wrong_type(ctx, n, "a string");
  out = s->get();
  return true;
}

bool read(Ctx& ctx, const toml::node& n, bool& out) {
  const auto* b = n.as_boolean();
  if (!b) return wrong_type(ctx, n, "a boolean");
  out = b->get();
  return true;
}

// Used only in error texts. The name tells the reader of the message which range was expected, as
// in "expected u8".
template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  return "integer";
}

// Serves every integer width. Excluding bool leaves boolean fields to the overload above, which
// wants a TOML boolean and not 0 or 1.
template <class T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
bool read(Ctx& ctx, const toml::node& n, T& out) {
  const auto* i = n.as_integer();
  if (!i) return wrong_type(ctx, n, int_name<T>());
  std::int64_t v = i->get();
  // TOML integers are signed 64-bit, so u64 fields take 0 to the largest signed value.
  if constexpr (std::is_unsigned_v<T>) {
    // For a u8, 300 fails because it is above 255. The test for negatives must stay separate and
    // first: cast to u64, -1 becomes the largest u64, which is not greater than the limit and
    // would pass.
    if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
      return ctx.fail(n, "invalid value: integer `" + std::to_string(v) + "`, expected " + std::string(int_name<T>()));
    }
  }
  // An i64 target skips the range check because a TOML integer has exactly that range.
  out = static_cast<T>(v);
  return true;
}

// Runs only when the value is present; an absent key never gets here and leaves the optional as it
// was. The inner read is found through Ctx's namespace when the template is instantiated, so
// readers declared further down, such as the one for StorageLinkSpec, work too.
template <class T>
bool read(Ctx& ctx, const toml::node& n, std::optional<T>& out) {
  T value{};
  if (!read(ctx, n, value)) return false;
  out = std::move(value);
  return true;
}

// Fills `out` element by element, so a failure can leave it partly written. That does no harm here
// because from_toml drops the whole profile on failure.
bool read(Ctx& ctx, const toml::node& n, std::array<std::uint8_t, 4>& out) {
  const auto* a = n.as_array();
  if (!a) return wrong_type(ctx, n, "an array of length 4");
  if (a->size() < 4) {
    return ctx.fail(n, "invalid length " + std::to_string(a->size()) + ", expected an array of length 4");
  }
  // Elements after the fourth are ignored.
  for (std::size_t i = 0; i < 4; ++i) {
    auto scope = ctx.index(i);
    if (!read(ctx, *a->get(i), out[i])) return false;
  }
  return true;
}

// ---- enumerated values

template <class E, std::size_t N>
bool read_enum(Ctx& ctx, const toml::node& n, const std::array<std::string_view, N>& names, E& out) {
  // Both accepted forms are reduced to a name first, so the lookup and the "unknown variant" error
  // are shared.
  std::string name;
  if (const auto* s = n.as_string()) {
    name = s->get();
  } else if (const auto* t = n.as_table()) {
    if (t->size() != 1) {
      return ctx.fail(n, "invalid value: map with " + std::to_string(t->size()) + " keys, expected a map with exactly one key");
    }
    // The iterator's proxy refers into the iterator: keep it alive while key and value are used.
    auto entry = t->begin();
    const auto& [key, value] = *entry;
    name = key.str();
    const auto* vt = value.as_table();
    const auto* va = value.as_array();
    // `kind = { int = {} }` and `kind = { int = [] }` mean the same as `kind = "int"`. Any content
    // inside is rejected, and the error points at that inner value instead of the table.
    if (!((vt && vt->empty()) || (va && va->empty()))) {
      return ctx.fail(value, "invalid type: " + type_text(value) + ", expected unit variant `" + name + "`");
    }
  } else {
    return wrong_type(ctx, n, "a string or a table naming a variant");
  }
  // The position in `names` becomes the enumerator's value: "char" is at index 2 of kKindNames, so
  // the result is FieldKind 2. Matching is case-sensitive.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) {
      out = static_cast<E>(i);
      return true;
    }
  }
  std::string accepted;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) accepted += ", ";
    accepted += '`';
    accepted += names[i];
    accepted += '`';
  }
  return ctx.fail(n, "unknown variant `" + name + "`, expected one of " + accepted);
}

// The order must follow the enumerators, counted from 0. nombres.cpp keeps the same spellings for
// to_string, so a change here is needed there as well, or the text written no longer matches the
// text read.
constexpr std::array<std::string_view, 2> kScopeNames = {"memory", "system"};
constexpr std::array<std::string_view, 4> kKindNames = {"enum", "int", "char", "raw"};
constexpr std::array<std::string_view, 7> kRoleNames = {"name_char",    "playback_tempo", "measure_count", "audio_declared",
                                                        "audio_frames", "time_signature", "rhythm_pattern"};

// These overloads tie each enum to its name list, so MEMBER and the optional reader can pick it
// from the field's type alone.
bool read(Ctx& ctx, const toml::node& n, SectionScope& out) { return read_enum(ctx, n, kScopeNames, out); }
bool read(Ctx& ctx, const toml::node& n, FieldKind& out) { return read_enum(ctx, n, kKindNames, out); }
bool read(Ctx& ctx, const toml::node& n, FieldRole& out) { return read_enum(ctx, n, kRoleNames, out); }

// ---- structures

template <class T>
struct Member {
  std::string_view key;
  bool required;
  // A plain function pointer is enough because the lambdas in MEMBER capture nothing; this also
  // lets the member tables be constexpr.
  bool (*read)(Ctx&, const toml::node&, T&);
};

// Declares a member reading into `T::field` with the reader chosen by the field's type.
#define MEMBER(T, key, required, field) \
  Member<T> { key, required, [](Ctx& member_ctx, const toml::node& member_node, T& member_out) { \
    return read(member_ctx, member_node, member_out.field);                                     \
  } }

// Walks the member list, not the document, so with several mistakes the one reported is the first
// in declaration order, and unknown keys are never looked at.
template <class T, std::size_t N>
bool read_struct(Ctx& ctx, const toml::node& n, std::string_view struct_name, const std::array<Member<T>, N>& members,
                 T& out) {
  if (const auto* table = n.as_table()) {
    for (const auto& m : members) {
      const toml::node* value = table->get(m.key);
      if (!value) {
        // No scope is open yet for the absent key, so the error carries the path and position of
        // the enclosing table, and the key appears only in the message.
        if (m.required) return ctx.fail(n, "missing field `" + std::string(m.key) + "`");
        continue;  // `out` starts with every default
      }
      auto scope = ctx.key(m.key);
      if (!m.read(ctx, *value, out)) return false;
    }
    return true;
  }
  // Elements are matched by position, and any beyond the Nth are not read. For SectionDef,
  // ["memory", "X"] sets scope and name and leaves the rest at their defaults, while ["memory"]
  // fails with "invalid length 1" because name is required.
  if (const auto* array = n.as_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= array->size()) {
        if (members[i].required) {
          return ctx.fail(n, "invalid length " + std::to_string(array->size()) + ", expected struct " +
                                 std::string(struct_name) + " with " + std::to_string(N) + " elements");
        }
        continue;
      }
      // The path uses the member's key and not its index, so both forms report the same path for
      // the same field.
      auto scope = ctx.key(members[i].key);
      if (!members[i].read(ctx, *array->get(i), out)) return false;
    }
    return true;
  }
  return wrong_type(ctx, n, "struct " + std::string(struct_name));
}

// Also reads the nested structures, with an index in the path for each element.
template <class T>
bool read(Ctx& ctx, const toml::node& n, std::vector<T>& out) {
  const auto* a = n.as_array();
  if (!a) return wrong_type(ctx, n, "a sequence");
  out.clear();
  out.reserve(a->size());
  for (std::size_t i = 0; i < a->size(); ++i) {
    auto scope = ctx.index(i);
    // A fresh value for every element, so keys left out of one entry get their defaults and not
    // what the previous entry held.
    T value{};
    if (!read(ctx, *a->get(i), value)) return false;
    out.push_back(std::move(value));
  }
  return true;
}

bool read(Ctx& ctx, const toml::node& n, AudioSpec& out) {
  // The entry order is the array form's element order, so inserting an entry in the middle changes
  // what existing arrays mean. The array size must equal the number of entries: a larger one
  // leaves an entry with a null reader.
  static constexpr std::array<Member<AudioSpec>, 4> kMembers = {
      MEMBER(AudioSpec, "sample_rate", true, sample_rate),
      MEMBER(AudioSpec, "channels", true, channels),
      MEMBER(AudioSpec, "bit_depth", true, bit_depth),
      MEMBER(AudioSpec, "padding_bytes", true, padding_bytes),
  };
  return read_struct(ctx, n, "AudioSpec", kMembers, out);
}

bool read(Ctx& ctx, const toml::node& n, StorageLinkSpec& out) {
  static constexpr std::array<Member<StorageLinkSpec>, 7> kMembers = {
      MEMBER(StorageLinkSpec, "midi_port", true, midi_port),
      MEMBER(StorageLinkSpec, "model_id", true, model_id),
      MEMBER(StorageLinkSpec, "device_id", true, device_id),
      MEMBER(StorageLinkSpec, "edit_mode_address", true, edit_mode_address),
      MEMBER(StorageLinkSpec, "volume_label", true, volume_label),
      MEMBER(StorageLinkSpec, "volume_marker", true, volume_marker),
      MEMBER(StorageLinkSpec, "timeout_ms", true, timeout_ms),
  };
  return read_struct(ctx, n, "StorageLinkSpec", kMembers, out);
}

bool read(Ctx& ctx, const toml::node& n, FirmwareNote& out) {
  static constexpr std::array<Member<FirmwareNote>, 2> kMembers = {
      MEMBER(FirmwareNote, "version", true, version),
      MEMBER(FirmwareNote, "notes", true, notes),
  };
  return read_struct(ctx, n, "FirmwareNote", kMembers, out);
}

bool read(Ctx& ctx, const toml::node& n, FieldDef& out) {
  // In the array form kind comes third, after the optional label, so a label must be given to
  // reach it: ["X", "Label", "int"] is the shortest accepted array.
  static constexpr std::array<Member<FieldDef>, 13> kMembers = {
      MEMBER(FieldDef, "name", true, name),
      MEMBER(FieldDef, "label", false, label),
      MEMBER(FieldDef, "kind", true, kind),
      MEMBER(FieldDef, "role", false, role),
      MEMBER(FieldDef, "values", false, values),
      MEMBER(FieldDef, "min", false, min),
      MEMBER(FieldDef, "max", false, max),
      MEMBER(FieldDef, "default", false, default_value),
      MEMBER(FieldDef, "display_offset", false, display_offset),
      MEMBER(FieldDef, "unit", false, unit),
      MEMBER(FieldDef, "verified", false, verified),
      MEMBER(FieldDef, "values_incomplete", false, values_incomplete),
      MEMBER(FieldDef, "notes", false, notes),
  };
  return read_struct(ctx, n, "FieldDef", kMembers, out);
}

bool read(Ctx& ctx, const toml::node& n, SectionDef& out) {
  // The TOML key is the singular "field", which suits repeated [[section.field]] tables, whereas
  // the JSON form writes "fields".
  static constexpr std::array<Member<SectionDef>, 4> kMembers = {
      MEMBER(SectionDef, "scope", true, scope),
      MEMBER(SectionDef, "name", true, name),
      MEMBER(SectionDef, "description", false, description),
      MEMBER(SectionDef, "field", false, fields),
  };
  return read_struct(ctx, n, "SectionDef", kMembers, out);
}

bool read(Ctx& ctx, const toml::node& n, DeviceProfile& out) {
  // storage_link, firmware and section may be absent, leaving no link and empty lists; "section"
  // likewise fills the plural member.
  static constexpr std::array<Member<DeviceProfile>, 10> kMembers = {
      MEMBER(DeviceProfile, "id", true, id),
      MEMBER(DeviceProfile, "display_name", true, display_name),
      MEMBER(DeviceProfile, "memory_count", true, memory_count),
      MEMBER(DeviceProfile, "track_count", true, track_count),
      MEMBER(DeviceProfile, "audio_filename_template", true, audio_filename_template),
      MEMBER(DeviceProfile, "audio_folder_template", true, audio_folder_template),
      MEMBER(DeviceProfile, "audio", true, audio),
      MEMBER(DeviceProfile, "storage_link", false, storage_link),
      MEMBER(DeviceProfile, "firmware", false, firmware),
      MEMBER(DeviceProfile, "section", false, sections),
  };
  return read_struct(ctx, n, "DeviceProfile", kMembers, out);
}

#undef MEMBER

// Only quotes and backslashes are escaped, so a"b becomes "a\"b" with its surrounding quotes;
// other characters, line breaks included, pass through unchanged.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

std::string ProfileError::debug_text() const {
  return "Toml(Error { message: " + debug_quoted(message) + ", key: " + debug_quoted(key_path) +
         ", line: " + std::to_string(line) + ", column: " + std::to_string(column) + " })";
}

// Works in two stages: the library parses the text into a table, then the readers map that table
// onto the profile. Syntax errors come from the first stage with a position but no key path,
// mapping errors from the second with both.
vandrelico::Result<DeviceProfile, ProfileError> DeviceProfile::from_toml(std::string_view text) {
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // This handler must come before the std::exception one, which would also catch a parse_error
    // and lose its line and column.
    ProfileError error;
    error.message = std::string(e.description());
    error.line = e.source().begin.line;
    error.column = e.source().begin.column;
    return vandrelico::err(std::move(error));
  } catch (const std::exception& e) {
    // The reader may also fail on resources; still an error value, never an escape.
    ProfileError error;
    error.message = e.what();
    return vandrelico::err(std::move(error));
  }
  Ctx ctx;
  DeviceProfile profile;
  // A half-filled profile is dropped here, which is why the readers need not undo their writes on
  // failure.
  if (!read(ctx, document, profile)) return vandrelico::err(ctx.take_error());
  return profile;
}

}  // namespace device_profiles
