/*
 * Gives the validation functions bodies that ignore their arguments and return the empty value of
 * their type: null JSON, no value, a null pointer, false, an empty path or a result initialized
 * from {}. No file or memory is read and no function here calls another, so there is no order of
 * calls to keep. The signatures are the same as in lectores.cpp and validacion.cpp, so a program
 * can link this set or those definitions, but not both.
 */
#include <nlohmann/json.hpp>

#include "vandrelico/validacion/validacion.hpp"

namespace vandrelico::validacion {

void to_json(nlohmann::ordered_json& j, const AudioIssue&) { j = nullptr; }
nlohmann::ordered_json issue_json(const std::optional<AudioIssue>&) { return nullptr; }
void to_json(nlohmann::ordered_json& j, const ValidationReport&) { j = nullptr; }
AudioEnCarpeta localizar_audio(const std::filesystem::path&, const std::filesystem::path&) { return {}; }
std::filesystem::path carpeta_de_audio(const device_profiles::DeviceProfile&, std::uint16_t, std::uint8_t) { return {}; }
std::vector<std::pair<const device_profiles::SectionDef*, std::uint8_t>> secciones_de_pista(const device_profiles::DeviceProfile&) { return {}; }
const std::string* valor_en(const modelo::Memory&, const device_profiles::SectionDef&, const device_profiles::FieldDef&) { return nullptr; }
std::optional<std::uint64_t> leer_u64(std::string_view) { return std::nullopt; }
std::optional<std::uint32_t> leer_u32(std::string_view) { return std::nullopt; }
std::optional<std::int64_t> leer_i64(std::string_view) { return std::nullopt; }
bool declara_audio(const modelo::Memory&, const device_profiles::SectionDef&) { return false; }
std::optional<std::uint64_t> frames_declarados(const modelo::Memory&, const device_profiles::SectionDef&) { return std::nullopt; }
std::optional<std::uint32_t> tempo_decimas(const modelo::Memory&, const device_profiles::DeviceProfile&, const device_profiles::SectionDef&) { return std::nullopt; }
std::optional<double> negras_por_compas(const modelo::Memory&, const device_profiles::DeviceProfile&) { return std::nullopt; }
std::optional<double> duracion_prevista(const modelo::Memory&, const device_profiles::DeviceProfile&, const device_profiles::SectionDef&) { return std::nullopt; }
// The empty report comes back whatever the folder holds, so it does not mean that the audio was
// checked.
ValidationReport cross_validate(const std::vector<modelo::MemoryPtr>&, const device_profiles::DeviceProfile&, const std::filesystem::path&) { return {}; }
ValidationReport validar_incrustado(const std::map<std::uint16_t, modelo::AudioRef>&, const std::filesystem::path&) { return {}; }
// The report stays as the caller passed it, with the issues already in it kept.
void marcar_declarados_sin_entrada(const std::vector<modelo::MemoryPtr>&, const std::map<std::uint16_t, modelo::AudioRef>&, const device_profiles::DeviceProfile&, ValidationReport&) {}

}  // namespace vandrelico::validacion
