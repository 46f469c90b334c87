# The workspace: the one stateful facade over the core.
vandrelico_core_module(frontera
  LINK vandrelico_core_errores vandrelico_core_modelo vandrelico_core_deshacer
       vandrelico_core_validacion vandrelico_core_paquete vandrelico_core_escritura
       rc0_format device_profiles nlohmann_json::nlohmann_json
       vandrelico_core_audio vandrelico_core_rejilla volume_id
  TEST_LINK vandrelico_core_audio vandrelico_core_testing vandrelico_profile_rc5)
