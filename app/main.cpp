// The executable `vandrelico`: runs the program with the embedded RC-5 profile.
#include "shell/run.hpp"
#include "vandrelico_app/perfil_embebido.hpp"

int main(int argc, char** argv) {
  return vandrelico::shell::run(argc, argv, vandrelico_app::rc5_profile_text());
}
