// FamiliaDeErrores<Alternativas...>: what every error family shares. A family is a closed set of
// small structs, one per way an operation can fail; it derives from this base, inherits the
// converting constructor (`using FamiliaDeErrores::FamiliaDeErrores;`) and adds its own codes and
// messages.
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace vandrelico {

template <class... Alternativas>
struct FamiliaDeErrores {
  using Variante = std::variant<Alternativas...>;
  Variante v;

  FamiliaDeErrores() = default;
  // Implicit, so that a function returning the family can return one of its alternatives as is.
  // The family itself (and anything derived from it) is left to the copy and move constructors.
  template <class T,
            class = std::enable_if_t<!std::is_base_of_v<FamiliaDeErrores, std::decay_t<T>>>>
  FamiliaDeErrores(T&& alternativa) : v(std::forward<T>(alternativa)) {}

  template <class T>
  bool es() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* como() const { return std::get_if<T>(&v); }

  // Only where every alternative compares: some carry values that have no equality.
  friend bool operator==(const FamiliaDeErrores&, const FamiliaDeErrores&)
    requires(std::equality_comparable<Alternativas> && ...)
  = default;
};

}  // namespace vandrelico
