# The crash-safe write to the pedal's volume: marker, temporaries, verification, diagnosis.
vandrelico_core_module(escritura
  LINK rc0_format volume_id vandrelico_core_paquete vandrelico_core_validacion vandrelico_core_hilos
       nlohmann_json::nlohmann_json)

# The fuzz source ends in .cc so that the unit-test glob (tests/escritura/*.cpp) leaves it out.
vandrelico_fuzzer(fuzz_marker_read ${CMAKE_CURRENT_LIST_DIR}/../../tests/escritura/fuzz_marker_read.cc
  LINK vandrelico_core_escritura)
