# WAV reading, conversion and writing.
vandrelico_core_module(audio LINK nlohmann_json::nlohmann_json)

# The fuzz source ends in .cc so that the unit-test glob (tests/audio/*.cpp) leaves it out.
vandrelico_fuzzer(fuzz_audio_decode ${CMAKE_CURRENT_SOURCE_DIR}/tests/audio/fuzz_audio_decode.cc
  LINK vandrelico_core_audio)
