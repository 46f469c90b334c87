# WAV reading, conversion and writing.
vandrelico_core_module(audio LINK nlohmann_json::nlohmann_json)
# The sample loops should run at memory speed: GCC's -O2 only vectorises loops that need no
# epilogue; its full cost model takes the decoders too. (Each lane rounds as the scalar would.)
target_compile_options(vandrelico_core_audio PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>)

# The fuzz source ends in .cc so that the unit-test glob (tests/audio/*.cpp) leaves it out.
vandrelico_fuzzer(fuzz_audio_decode ${CMAKE_CURRENT_SOURCE_DIR}/tests/audio/fuzz_audio_decode.cc
  LINK vandrelico_core_audio)
