vandrelico_core_module(paquete LINK vandrelico_core_modelo nlohmann_json::nlohmann_json)

vandrelico_fuzzer(fuzz_manifest_read ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_manifest_read.cpp
  LINK vandrelico_core_paquete)
