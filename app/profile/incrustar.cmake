# cmake -DINPUT=<file> -DOUTPUT=<cpp> -P incrustar.cmake
# Writes a C++ source whose rc5_profile_text() returns the input's bytes exactly. The bytes go
# in as a numeric array, so no character of the text needs escaping.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f])" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from rc-5.toml by incrustar.cmake; do not edit.
#include \"vandrelico_app/perfil_embebido.hpp\"

namespace vandrelico_app {
namespace {
// One byte more than the text, so an empty text still gives a valid array.
constexpr unsigned char kTexto[${size} + 1] = {
${bytes}0};
}  // namespace

std::string_view rc5_profile_text() { return std::string_view(reinterpret_cast<const char*>(kTexto), ${size}); }
}  // namespace vandrelico_app
")
# Rewrite only when the content changed, so an unchanged profile rebuilds nothing.
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
