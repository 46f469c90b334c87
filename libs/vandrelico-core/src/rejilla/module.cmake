# Tempo-grid fit of imported audio.
vandrelico_core_module(rejilla LINK device_profiles vandrelico_core_audio nlohmann_json::nlohmann_json)
