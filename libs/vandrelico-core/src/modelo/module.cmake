vandrelico_core_module(modelo LINK nlohmann_json::nlohmann_json)
