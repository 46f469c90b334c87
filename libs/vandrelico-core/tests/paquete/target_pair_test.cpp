/*
 * Checks the fixed texts tied to each file pair: its JSON form, its Spanish name, its file names
 * on the pedal and in a package, and the strict reading of the JSON form.
 */
#include "vandrelico/paquete/target_pair.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vandrelico::paquete {
namespace {

TEST(TargetPair, NamesAndFilesOfEachPair) {
  EXPECT_EQ(texto_json(TargetPair::Memory), "memory");
  EXPECT_EQ(texto_json(TargetPair::System), "system");
  EXPECT_EQ(nombres_es({TargetPair::Memory, TargetPair::System}), "memoria, sistema");
  EXPECT_EQ(nombres_es({TargetPair::System}), "sistema");
  EXPECT_EQ(archivos_en_pedal(TargetPair::Memory)[1], "MEMORY2.RC0");
  EXPECT_EQ(archivos_en_pedal(TargetPair::System)[0], "SYSTEM1.RC0");
  EXPECT_EQ(archivo_en_paquete(TargetPair::System), "SYSTEM.RC0");
  EXPECT_EQ(kTodosLosPares[0], TargetPair::Memory);
}

TEST(TargetPair, JsonFormIsThePlainText) {
  nlohmann::json lista = std::vector<TargetPair>{TargetPair::Memory, TargetPair::System};
  EXPECT_EQ(lista.dump(), R"(["memory","system"])");
  // Brace pairs build an object here, and ordered_json keeps "pair" ahead of "none", which a
  // sorted object would reverse.
  nlohmann::ordered_json o = {{"pair", TargetPair::System}, {"none", nullptr}};
  EXPECT_EQ(o.dump(), R"({"pair":"system","none":null})");
}

TEST(TargetPair, ReadingAcceptsOnlyTheExactTexts) {
  for (const auto& elemento : nlohmann::json::parse(R"(["memory","system"])")) {
    EXPECT_TRUE(leer_target_pair(elemento).ok());
  }
  EXPECT_EQ(*leer_target_pair(nlohmann::json("system")), TargetPair::System);
  // The match is by letter case, and the error quotes the input as given.
  auto malo = leer_target_pair(nlohmann::json("MEMORY"));
  ASSERT_FALSE(malo.ok());
  EXPECT_EQ(malo.error(), "unknown variant `MEMORY`, expected `memory` or `system`");
  // The reader takes ordered_json as well as plain json; a value that is not text gets a type
  // error instead of an unknown variant.
  auto numero = leer_target_pair(nlohmann::ordered_json(1));
  ASSERT_FALSE(numero.ok());
  EXPECT_EQ(numero.error(), "invalid type: integer `1`, expected variant identifier");
}

}  // namespace
}  // namespace vandrelico::paquete
