// Display names that hold any of these (exact, case-sensitive substring) are refused at registration.
#include "common/input_rules.h"

namespace {

// The array size is fixed in the header, so PROFANITY_WORD_COUNT has to change with each entry
// added or removed. One entry too many does not compile. One too few does compile and leaves an
// empty view at the end; find() reports an empty word at position 0 of any text, so ProfanityCheck
// would then refuse every name. Order has no effect on the result, because the check just asks
// whether some entry occurs. An entry that contains a shorter one adds nothing: "bullshit" is
// already caught by "shit".
constexpr std::array<std::string_view, LoginRules::PROFANITY_WORD_COUNT> PROFANITY_WORDS = {{
    "fuck", "fucker", "fuckers", "fucking", "fucked", "fuckface", "fuckhead", "fuckwit", "fuckoff",
    "motherfucker", "motherfucking", "fuckboy", "shit", "shitty", "shithead", "shitface", "bullshit",
    "horseshit", "dipshit", "shitbag", "shithole", "shitter", "bitch", "bitches", "bitchy", "sonofabitch",
    "bastard", "asshole", "arsehole", "asshat", "asswipe", "jackass", "dumbass", "smartass", "fatass",
    "asskisser", "cunt", "cunts", "dickhead", "dickface", "dickwad", "cocksucker", "cockhead", "pussy", "twat",
    "wanker", "tosser", "bollocks", "bugger", "crappy", "pissed", "pissoff", "goddamn", "goddammit", "slut",
    "slutty", "whore", "skank", "douche", "douchebag", "scumbag", "dirtbag", "bellend", "knobhead", "knobend",
    "numbnuts", "nutsack", "ballsack", "scrotum", "testicle", "penis", "vagina", "boner", "dildo", "blowjob",
    "handjob", "rimjob", "cumshot", "jizz", "spunk", "orgasm", "porn", "porno", "pornstar", "hentai", "xxx",
    "milf", "nudes", "boobs", "boobies", "tits", "titties", "titty", "nipple", "butthole", "buttplug",
    "erection", "ejaculate", "masturbate", "fap", "wtf", "stfu", "gtfo", "kys", "idiot", "moron", "retard",
    "retarded", "imbecile", "cretin", "dumbfuck", "halfwit", "nitwit", "dimwit", "pillock", "plonker", "numpty",
    "scumbucket", "lowlife", "degenerate", "pervert", "pedophile", "paedophile", "molester", "nazi", "hitler",
    "kkk", "incel", "nigger", "nigga", "niggers", "faggot", "fag", "dyke", "tranny", "chink", "gook", "kike",
    "wetback", "beaner", "raghead", "towelhead", "honky", "redskin", "spaz", "spastic", "mongoloid", "lesbo",
    "shemale", "killyourself", "neonazi", "jihadi", "terrorist", "bastards", "bitching", "fuckup", "fuckwad",
    "dicks", "pussies", "twats", "wankers", "sluts", "whores", "skanks", "faggots", "dykes", "God", "fuck you",
    "fuck off", "fuck me", "fuck this", "fuck that", "get fucked", "screw you", "screw off", "son of a bitch",
    "son of a whore", "kill yourself", "go kill yourself", "go die", "die in a fire", "eat shit",
    "piece of shit", "piece of crap", "holy shit", "bull shit", "dumb ass", "jack ass", "mother fucker",
    "mother fucking", "suck my dick", "suck my balls", "suck my cock", "blow job", "hand job", "rim job",
    "cum shot", "dick head", "dick face", "ass hole", "ass wipe", "butt hole", "butt plug", "shit head",
    "shit face", "white power", "heil hitler", "sieg heil", "burn in hell", "kiss my ass", "pain in the ass",
    "up yours", "dumb bitch", "stupid bitch", "jerk off", "wank off", "piss off", "nazi scum",
    "shut the fuck up", "fuk", "fuq", "fck", "fcuk", "phuck", "phuk", "fvck", "fukk", "fuker", "fucka", "fuckk",
    "shyt", "shiit", "sh!t", "biatch", "biotch", "beyotch", "azzhole", "b00bs", "pr0n", "p0rn", "fcking",
    "fking", "fkn", "fukin", "fuckin", "motherfuckin", "mofo", "mthrfckr", "fuck3r", "fuck1ng", "m0th3rfuck3r",
    "moth3rfucker", "m0therfucker", "mo7herfucker", "sh1t", "5hit", "shi7", "sh1tty", "5hitty", "shi7ty",
    "sh1th34d", "shithe4d", "shith3ad", "sh1thead", "5hithead", "shi7head", "bullsh1t", "bull5hit", "bullshi7",
    "b1tch", "bi7ch", "b1tch3s", "bitch3s", "b1tches", "bitche5", "bi7ches", "b4st4rd", "b4stard", "ba5tard",
    "bas7ard", "4ssh0l3", "4sshole", "asshol3", "assh0le", "a5shole", "d1ckh34d", "dickhe4d", "dickh3ad",
    "d1ckhead", "c0cksuck3r", "cocksuck3r", "c0cksucker", "cock5ucker", "pu5sy", "tw4t", "7wat", "w4nk3r",
    "w4nker", "wank3r", "cun7", "5lut", "slu7", "wh0r3", "whor3", "wh0re", "sk4nk", "5kank", "d0uch3", "douch3",
    "d0uche", "d0uch3b4g", "doucheb4g", "douch3bag", "d0uchebag", "scumb4g", "5cumbag", "p3n1s", "p3nis",
    "pen1s", "peni5", "v4g1n4", "v4gina", "vag1na", "d1ld0", "d1ldo", "dild0", "bl0wj0b", "bl0wjob", "p0rn0",
    "p0rno", "b0obs", "boob5", "t1ts", "tit5", "7its", "n1gg3r", "nigg3r", "n1gger", "n1gg4", "nigg4", "n1gga",
    "f4gg0t", "f4ggot", "fagg0t", "faggo7", "r3t4rd", "ret4rd", "r3tard", "re7ard", "1d10t", "1diot", "idi0t",
    "idio7", "m0r0n", "m0ron", "rapi5t", "rapis7", "p3d0ph1l3", "p3dophile", "pedoph1le", "ped0phile", "n4z1",
    "n4zi", "naz1", "h1tl3r", "hitl3r", "h1tler", "hi7ler", "m4sturb4t3", "m4sturbate", "masturbat3",
    "ma5turbate", "mas7urbate", "0rg4sm", "org4sm", "0rgasm", "orga5m", "j4ck4ss", "j4ckass", "jacka5s",
    "dumb4ss", "dumba5s", "fuckf4c3", "fuckf4ce", "fuckfac3", "fuckh34d", "fuckhe4d", "fuckh3ad", "fuck0ff",
    "j1zz", "5punk", "t3st1cl3", "t3sticle", "test1cle", "te5ticle", "7esticle", "scr0tum", "5crotum",
    "scro7um", "tr4nny", "7ranny", "dyk3", "k1k3", "kik3", "k1ke", "ch1nk", "sp4st1c", "sp4stic", "spast1c",
    "5pastic", "spas7ic", "b0ll0cks", "b0llocks", "bollock5", "h0rs3sh1t", "hors3shit", "horsesh1t",
    "h0rseshit", "hor5eshit", "horseshi7", "g0dd4mn", "godd4mn", "g0ddamn", "m0th3rfuck1ng", "moth3rfucking",
    "motherfuck1ng", "m0therfucking", "mo7herfucking", "p0rnst4r", "pornst4r", "p0rnstar", "porn5tar",
    "porns7ar", "sh1th0l3", "shithol3", "sh1thole", "shith0le", "5hithole", "shi7hole", "cumsh0t", "cum5hot",
    "cumsho7", "4ssw1p3", "4sswipe", "asswip3", "assw1pe", "a5swipe", "s0n0f4b1tch", "sonof4bitch",
    "sonofab1tch", "s0nofabitch",
}};

}  // namespace

// ProfanityCheck walks this list from the front and stops at the first entry found in the text.
// The search ignores word boundaries, so a short entry also hits longer words: "oxymoron" is
// refused for "moron". It respects case, so "God" is refused while "god" passes, and "go die"
// matches with exactly one space between its words. Weigh both before adding an entry. The array
// is a constant of views on string literals, so the returned reference stays valid for the whole
// run. The chat filter does not use this list; its words come from WORD_LIST_FILE.
const std::array<std::string_view, LoginRules::PROFANITY_WORD_COUNT>& LoginRules::profanityWords() {
    return PROFANITY_WORDS;
}
