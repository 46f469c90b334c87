# The coded failures of the workspace and the error families that turn into them.
vandrelico_core_module(errores LINK rc0_format device_profiles nlohmann_json::nlohmann_json
  vandrelico_core_audio vandrelico_core_escritura)
