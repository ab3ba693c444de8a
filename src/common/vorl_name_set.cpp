/*
 * Defines the name table; removing a name without lowering the size of 36 still compiles and
 * leaves an empty string at the end.
 */
#include "common/vorl_name_set.h"

const std::array<std::string, 36> VorlNameSet::NAMES = {
    "Haiyan", "Mangkhut", "Harvey", "Ike",     "Maria",  "Irma",    "Matthew", "Felix",    "Dean",
    "Wilma",  "Rita",     "Katrina", "Emily",  "Ivan",   "Isabel",  "Mitch",   "Andrew",   "Hugo",
    "Gilbert", "Allen",   "David",  "Anita",   "Edith",  "Camille", "Beulah",  "Hattie",   "Carla",
    "Janet",  "Carol",    "Lane",   "Gordon",  "Florence", "Erin",  "Milton",  "Sandy",    "Helene",
};
