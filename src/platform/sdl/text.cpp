/*
 * Turns UTF-8 strings, with or without colour tags, into positioned pieces of rendered text, and
 * measures them. Layout is the centre: the string is split into code points with their colours,
 * each gets a font, and neighbours alike in both are rendered by SDL_ttf as one piece. Fonts come
 * from fontconfig, which supplies a short list of families at start and, later, a font for a
 * character those families lack. Initialisation has to succeed before the first layout, because
 * face 0 sets the line metrics. Layouts and opened fonts stay cached until release, though a full
 * layout cache is emptied at once.
 */
#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstring>

#include "platform/log.h"
#include "platform/sdl/sdl_context.h"

namespace vt::sdl {

namespace {

constexpr size_t MAX_LAYOUTS = 2048;  // texts that change every frame (timers) must not grow without end

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of non-ASCII text are where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file fontconfig picks for a family; empty when it would only substitute another family.
std::string fontFileForFamily(const char* family) {
    std::string file;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pat) return file;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // FcFontMatch returns the nearest font even when the family is absent, so the name found must
    // contain the requested one, ignoring case. Both strings belong to match, so the path is
    // copied before match is destroyed.
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcChar8* path = nullptr;
        FcChar8* fam = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
            lower(reinterpret_cast<const char*>(fam)).find(lower(family)) != std::string::npos)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return file;
}

// Any installed font that has the code point; empty when none has.
std::string fontFileForCodePoint(uint32_t cp) {
    std::string file;
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // The match is only the closest candidate, so its own character set is asked for cp before its
    // path is taken.
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
        FcCharSet* has = nullptr;
        FcChar8* path = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, cp) &&
            FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    return file;
}

// Decodes one UTF-8 sequence at i and moves i past it; i must be inside the string. The top bits
// of the first byte give the length and the rest of it the first bits of the value: C3 A9 has
// length 2, starts with 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xe ? 3 : (b0 >> 3) == 0x1e ? 4 : 0;
    // A bad lead byte or a sequence cut off by the end yields U+FFFD and skips one byte only, so
    // the caller's loop advances and can pick up again at the next valid character.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xfffd;
    }
    uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1f) : len == 3 ? (b0 & 0x0f) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80) {
            ++i;
            return 0xfffd;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    i += len;
    return cp;
}

// The reverse of nextCodePoint, for building the string SDL_ttf gets: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB", "#RRGGBBAA" or a few plain names.
bool parseColor(const std::string& v, Color& out) {
    static const std::map<std::string, Color> names{
        {"red", {1, 0, 0, 1}},   {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},     {"white", {1, 1, 1, 1}},
        {"black", {0, 0, 0, 1}}, {"yellow", {1, 0.92f, 0.016f, 1}}, {"orange", {1, 0.65f, 0, 1}},
    };
    if (auto it = names.find(lower(v)); it != names.end()) {
        out = it->second;
        return true;
    }
    // The length check also guarantees that the loop below finds both digits of each pair. On
    // failure out is left untouched.
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    // Alpha starts at 1 and is replaced only by the nine-character form: "#FF8000" fills three
    // channels with 1, 128/255 and 0.
    float ch[4] = {1, 1, 1, 1};
    for (size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        const int hi = hexDigit(v[1 + k * 2]), lo = hexDigit(v[2 + k * 2]);
        if (hi < 0 || lo < 0) return false;
        ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = Color{ch[0], ch[1], ch[2], ch[3]};
    return true;
}

// One decoded character; color carries meaning only when tagged is set, otherwise it is plain
// white.
struct Glyph {
    uint32_t cp;
    bool tagged;
    Color color;
};

// Splits rich text into characters with their tag colours; colour tags vanish, other markup stays text.
std::vector<Glyph> parse(const std::string& text, bool richText) {
    std::vector<Glyph> out;
    std::vector<Color> stack;
    for (size_t i = 0; i < text.size();) {
        if (richText && text[i] == '<') {
            // A closing tag with no colour open fails this test and is kept as visible text.
            if (text.compare(i, 8, "</color>") == 0 && !stack.empty()) {
                stack.pop_back();
                i += 8;
                continue;
            }
            if (text.compare(i, 7, "<color=") == 0) {
                const size_t end = text.find('>', i);
                Color c;
                if (end != std::string::npos) {
                    std::string value = text.substr(i + 7, end - i - 7);
                    // The value may be quoted with either mark, as long as both ends match: "red"
                    // in quotes becomes red.
                    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                        value = value.substr(1, value.size() - 2);
                    if (parseColor(value, c)) {
                        stack.push_back(c);
                        i = end + 1;
                        continue;
                    }
                }
            }
        }
        // Reached for ordinary characters and for a '<' that opened no usable tag, which is then
        // shown as typed. The innermost open colour wins, and closing it brings back the one
        // around it.
        const uint32_t cp = nextCodePoint(text, i);
        out.push_back({cp, !stack.empty(), stack.empty() ? Color{1.0f} : stack.back()});
    }
    return out;
}

}  // namespace

// Fills faces_ in order of preference, since faceFor takes the first face that has a glyph. A
// missing family is only a warning; having no face at all is an error, because layout relies on
// face 0.
bool TextEngine::init(SDL_Renderer* renderer, std::string* error) {
    renderer_ = renderer;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("SDL_ttf: ") + TTF_GetError();
        return false;
    }
    // Fontconfig has to be up before the family lookups below.
    fontconfigUp_ = FcInit();
    for (const char* family : {"DejaVu Sans", "Droid Sans Fallback", "Symbola"}) {
        std::string file = fontFileForFamily(family);
        if (file.empty()) {
            logWarning(std::string("font \"") + family + "\" is not installed; its glyphs fall back per character");
            continue;
        }
        faces_.push_back(file);
    }
    if (faces_.empty()) {
        const std::string any = fontFileForCodePoint('A');
        if (any.empty()) {
            if (error) *error = "no font with Latin letters is installed";
            release();
            return false;
        }
        faces_.push_back(any);
    }
    return true;
}

// Call it while the renderer and SDL_ttf are still alive: SDL frees a renderer's textures along
// with it, and fonts must be closed before SDL_ttf shuts down.
void TextEngine::release() {
    for (auto& [key, l] : layouts_)
        for (auto& p : l.pieces)
            if (p.texture) SDL_DestroyTexture(p.texture);
    layouts_.clear();
    for (auto& [key, f] : fonts_)
        if (f) TTF_CloseFont(f);
    fonts_.clear();
    // Fontconfig keeps its parsed configuration until it is finished; every lookup here is done by now.
    if (fontconfigUp_) FcFini();
    fontconfigUp_ = false;
}

// Opens each face once per size. A failed open is stored as nullptr too, so the warning appears
// once per face and size, and callers must check the result.
TTF_Font* TextEngine::font(size_t face, int size) {
    const auto key = std::make_pair(face, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(faces_[face].c_str(), size);
    if (!f) logWarning("font " + faces_[face] + " could not be opened: " + TTF_GetError());
    fonts_[key] = f;
    return f;
}

// Tries the known faces in order, then asks fontconfig. The answer is an index rather than a
// pointer, so it stays valid when faces_ grows, and it is remembered per code point for all sizes.
size_t TextEngine::faceFor(uint32_t cp, int size) {
    if (auto it = extraFace_.find(cp); it != extraFace_.end()) return it->second;
    size_t chosen = 0;
    bool found = false;
    for (size_t i = 0; i < faces_.size() && !found; ++i) {
        TTF_Font* f = font(i, size);
        if (f && TTF_GlyphIsProvided32(f, cp)) {
            chosen = i;
            found = true;
        }
    }
    // Control characters and the space are not worth a system-wide search; they stay with face 0,
    // as does a character for which no font is found.
    if (!found && cp > 0x20) {
        const std::string file = fontFileForCodePoint(cp);
        if (!file.empty()) {
            // One file may serve many characters, so it is added only when not yet listed. If it
            // is absent, chosen is the old size, which is the index push_back gives it.
            auto it = std::find(faces_.begin(), faces_.end(), file);
            chosen = static_cast<size_t>(it - faces_.begin());
            if (it == faces_.end()) faces_.push_back(file);
        }
    }
    extraFace_[cp] = chosen;
    return chosen;
}

// Returns a reference into the cache. It survives later insertions but not the emptying below, so
// don't hold it across another call to layout.
const TextLayout& TextEngine::layout(const std::string& text, int fontSize, bool richText) {
    fontSize = std::clamp(fontSize, 1, 512);
    // The separator, size and mode keep variants apart: the text Hi at size 14 with markup gets
    // Hi, the byte 1, then 14r.
    std::string key = text;
    key += '\x01';
    key += std::to_string(fontSize);
    key += richText ? 'r' : 'p';
    if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
    // The whole cache goes at once, and its textures must be destroyed first because the pieces
    // hold plain pointers.
    if (layouts_.size() >= MAX_LAYOUTS) {
        for (auto& [k, l] : layouts_)
            for (auto& p : l.pieces)
                if (p.texture) SDL_DestroyTexture(p.texture);
        layouts_.clear();
    }

    TextLayout out;
    TTF_Font* primary = font(0, fontSize);
    const int lineSkip = primary ? TTF_FontLineSkip(primary) : fontSize;
    const int ascent = primary ? TTF_FontAscent(primary) : fontSize;
    const auto glyphs = parse(text, richText);
    int line = 0, pen = 0;
    size_t i = 0;
    while (i < glyphs.size()) {
        if (glyphs[i].cp == '\n') {
            out.width = std::max(out.width, pen);
            ++line;
            pen = 0;
            ++i;
            continue;
        }
        // One run: same face and colour, up to the end of the line.
        const size_t face = faceFor(glyphs[i].cp, fontSize);
        std::string run;
        const Glyph first = glyphs[i];
        // faceFor remembers its answers, so the first character matches its own face again and
        // each run takes at least one character; the outer loop therefore ends.
        while (i < glyphs.size() && glyphs[i].cp != '\n' && faceFor(glyphs[i].cp, fontSize) == face &&
               glyphs[i].tagged == first.tagged && glyphs[i].color == first.color) {
            appendUtf8(run, glyphs[i].cp);
            ++i;
        }
        TTF_Font* f = font(face, fontSize);
        if (!f) continue;
        int w = 0, h = 0;
        TTF_SizeUTF8(f, run.c_str(), &w, &h);
        TextPiece piece;
        piece.x = pen;
        // Lines up baselines across fonts: with a primary ascent of 20 and a run ascent of 17, the
        // piece moves down by 3 pixels.
        piece.y = line * lineSkip + (ascent - TTF_FontAscent(f));
        piece.tagged = first.tagged;
        piece.color = first.color;
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, run.c_str(), SDL_Color{255, 255, 255, 255})) {
            piece.texture = SDL_CreateTextureFromSurface(renderer_, s);
            piece.w = s->w;
            piece.h = s->h;
            SDL_FreeSurface(s);
            if (piece.texture) SDL_SetTextureBlendMode(piece.texture, SDL_BLENDMODE_BLEND);
        }
        // The pen advances by the measured width even if rendering failed, so later runs keep
        // their place. Pieces without a texture are not stored.
        pen += w;
        if (piece.texture) out.pieces.push_back(piece);
    }
    out.width = std::max(out.width, pen);
    // A trailing newline counts as a further empty line: "a\n" is two line skips high, while empty
    // text has no height.
    out.height = glyphs.empty() ? 0 : (line + 1) * lineSkip;
    return layouts_.emplace(std::move(key), std::move(out)).first->second;
}

// Runs the full layout, so measuring a text also prepares its textures and drawing it afterwards
// is a cache lookup.
Vector2 TextEngine::measure(const std::string& text, int fontSize, bool richText) {
    const TextLayout& l = layout(text, fontSize, richText);
    return Vector2{static_cast<float>(l.width), static_cast<float>(l.height)};
}

// Needs an open window, whose context owns the fonts; without one the size is zero.
Vector2 measureText(const std::string& text, int fontSize, bool richText) {
    if (Context* ctx = current()) return ctx->text.measure(text, fontSize, richText);
    return Vector2{0.0f};
}

}  // namespace vt::sdl
