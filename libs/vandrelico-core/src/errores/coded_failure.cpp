/*
 * Builds a failure from a code and a detail, copying both texts, and writes it as a JSON object
 * with "code" before "detail".
 */
#include "vandrelico/errores/coded_failure.hpp"

#include <nlohmann/json.hpp>

namespace vandrelico::errores {

CodedFailure CodedFailure::nuevo(std::string_view code, std::string_view detail) {
  return CodedFailure{std::string(code), std::string(detail)};
}

void to_json(nlohmann::ordered_json& j, const CodedFailure& f) {
  j = nlohmann::ordered_json::object();
  j["code"] = f.code;
  j["detail"] = f.detail;
}

}  // namespace vandrelico::errores
