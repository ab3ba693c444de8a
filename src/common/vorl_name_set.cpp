/*
 * Fills the fixed table of storm names that the header declares.
 */
#include "common/vorl_name_set.h"

// Exactly 36 strings: an extra one fails to compile, a missing one would leave an empty name.
const std::array<std::string, 36> VorlNameSet::NAMES = {
    "Aldara", "Brennick", "Caspia", "Doveric", "Elowen",  "Fennick", "Gwendra", "Halden",  "Isvara",
    "Jorund", "Kestra",   "Lorcan", "Marisol", "Nerys",   "Orwin",   "Petrova", "Quillon", "Rhosyn",
    "Solenne", "Tamsin",  "Ulvar",  "Vashti",  "Wrenna",  "Xandor",  "Ysolde",  "Zephra",  "Arvida",
    "Belisa", "Corwin",   "Delphis", "Evander", "Fiorella", "Greer",  "Hesper",  "Ilsabet", "Junova",
};
