/** Where users write when something fails inside the program or a pedal file is damaged. */
export const SUPPORT_EMAIL = "soporte@vandrelico.app";
