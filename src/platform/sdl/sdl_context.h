#pragma once
// Shared internals of the SDL window layer.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mathf.h"
#include "platform/sdl/window.h"

namespace vt::sdl {

// Textures by resource path, loaded once; a missing file is remembered as missing.
class TextureCache {
public:
    void init(SDL_Renderer* renderer, std::filesystem::path assetDir);
    void release();
    SDL_Texture* get(const std::string& path);  // nullptr: draw the flat colour instead
    // Nothing but transparency outside the inscribed circle: a disc may draw it as a plain square.
    bool isRound(SDL_Texture* texture) const { return round_.count(texture) != 0; }
    // The texture's mean colour, for faces too small on screen to show any of it.
    Color average(SDL_Texture* texture) const {
        const auto it = average_.find(texture);
        return it == average_.end() ? Color{1.0f} : it->second;
    }
    SDL_Texture* softDot();                     // white disc fading at its rim, for untextured particles
    // The texture's pixels in the window's format, for particles blended by hand; nullptr when missing.
    const SDL_Surface* pixels(const std::string& path, const SDL_PixelFormat* format);
    const SDL_Surface* pixels(SDL_Texture* texture, const SDL_PixelFormat* format) {
        const auto it = paths_.find(texture);
        return it == paths_.end() ? nullptr : pixels(it->second, format);
    }
    bool isOpaque(SDL_Texture* texture) const {
        const auto it = opaque_.find(texture);
        return it != opaque_.end() && it->second;
    }
    bool isMask(const SDL_Surface* pixels) const { return masks_.count(pixels) != 0; }  // white, alpha only
    // The texture scaled to w x h and tinted, in the window's format, ready for a plain blit. Kept while
    // it is asked for; nullptr when the texture is not one of ours or the size is unreasonable.
    SDL_Surface* scaled(SDL_Texture* texture, int w, int h, SDL_Color tint, const SDL_PixelFormat* format);
    // The same, sliced: a band of `border` pixels round the edge keeps its size (less when w or h is
    // under twice the band) and only the middle stretches. When the middle is one colour it is given, so
    // the caller can fill it rather than blit it.
    struct Sliced {
        SDL_Surface* surface = nullptr;
        int border = 0;
        bool flatMiddle = false;
        SDL_Color middle{0, 0, 0, 0};
    };
    Sliced sliced(SDL_Texture* texture, int w, int h, SDL_Color tint, int border, const SDL_PixelFormat* format);
    void endFrame();  // forgets scaled copies not used for a while

private:
    SDL_Renderer* renderer_ = nullptr;
    std::filesystem::path dir_;
    std::filesystem::path fileFor(const std::string& path) const;
    std::unordered_map<std::string, SDL_Texture*> cache_;
    std::unordered_map<std::string, SDL_Surface*> pixels_;
    std::unordered_map<SDL_Texture*, bool> round_;
    std::unordered_map<SDL_Texture*, Color> average_;
    std::set<const SDL_Surface*> masks_;
    std::unordered_map<SDL_Texture*, std::string> paths_;
    std::unordered_map<SDL_Texture*, bool> opaque_;
    struct Scaled {
        Sliced copy;
        uint64_t lastUsed;
    };
    // Made once per texture, size, tint and border; border 0 stretches the whole texture.
    const Sliced* cachedCopy(SDL_Texture* texture, int w, int h, SDL_Color tint, int border, const SDL_PixelFormat* format);
    std::unordered_map<std::string, Scaled> scaled_;
    uint64_t frame_ = 0;
    SDL_Texture* dot_ = nullptr;
};

// A text laid out in pieces of one font and one colour each; textures are white, tinted when drawn.
struct TextPiece {
    SDL_Texture* texture = nullptr;
    int x = 0, y = 0, w = 0, h = 0;  // from the text's top-left, SDL's y-down
    bool tagged = false;             // colour from a <color> tag rather than the Text's colour
    Color color{1.0f};
};
struct TextLayout {
    std::vector<TextPiece> pieces;
    int width = 0, height = 0;
};

class TextEngine {
public:
    bool init(SDL_Renderer* renderer, std::string* error);
    void release();
    // Cached by text, size and markup switch; colours are applied when drawing.
    const TextLayout& layout(const std::string& text, int fontSize, bool richText);
    Vector2 measure(const std::string& text, int fontSize, bool richText);
    size_t cachedLayouts() const { return layouts_.size(); }

private:
    TTF_Font* font(size_t face, int size);
    size_t faceFor(uint32_t codePoint, int size);
    SDL_Renderer* renderer_ = nullptr;
    std::vector<std::string> faces_;  // files: Latin first, then CJK, emoji, and any found per glyph
    std::map<std::pair<size_t, int>, TTF_Font*> fonts_;
    std::unordered_map<uint32_t, size_t> extraFace_;  // code point -> face found by fontconfig
    std::unordered_map<std::string, TextLayout> layouts_;
    bool fontconfigUp_ = false;  // init started fontconfig; release finishes it
};

// Triangles collected per texture and handed to SDL_RenderGeometry in as few calls as the order allows.
class Batch {
public:
    // surface: the software renderer's target, for fills written directly (nullptr otherwise).
    void begin(SDL_Renderer* renderer, FrameStats* stats, SDL_Surface* surface = nullptr,
               TextureCache* textures = nullptr) {
        renderer_ = renderer;
        stats_ = stats;
        surface_ = surface;
        textures_ = textures;
        clipped_ = false;
    }
    void add(SDL_Texture* texture, const SDL_Vertex* v, int count);  // count multiple of 3
    // q in order around the shape. A screen-aligned rectangle of one colour goes to SDL's rectangle fill
    // or copy, which the software renderer does many times faster than two triangles.
    void quad(SDL_Texture* texture, const SDL_Vertex q[4]);
    // A screen-aligned, tinted copy of the texture sliced as TextureCache::sliced tells (r in SDL pixels).
    void sliced(SDL_Texture* texture, const SDL_FRect& r, SDL_Color tint, int border);
    // A flat convex shape of 3 to 8 corners in one colour; false when it must go as triangles instead.
    bool convex(const SDL_Vertex* v, int n);
    void flush();  // the filled shapes, then the queued triangles
    // Clips everything after it to r (SDL pixels), or nothing for nullptr.
    void setClip(const SDL_Rect* r);

private:
    SDL_Renderer* renderer_ = nullptr;
    bool clipped_ = false;
    SDL_Rect clip_{0, 0, 0, 0};
    FrameStats* stats_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    TextureCache* textures_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    void fillOpaque(const SDL_Rect& r, SDL_Color c);  // straight into the software target, inside the clip
    void blit(SDL_Surface* source, const SDL_Rect& from, int x, int y);  // likewise
    bool opaque_ = false;  // flat and fully opaque: drawn without blending, which the software renderer fills fast
    std::vector<SDL_Vertex> vertices_;
    // Shapes filled straight into the software target, kept until something else draws so that threads
    // can share their rows.
    struct Filled {
        SDL_Vertex q[8];
        int n;
        const SDL_Surface* pixels;
        bool opaque;
        SDL_Rect clip;
    };
    std::vector<Filled> filled_;
    void fillAll();
    void defer(const SDL_Vertex* v, int n, const SDL_Surface* pixels, bool opaque);
};

// Soft round particles blended straight into the window surface of the software renderer, where
// scaled, colour-modulated copies are the slowest thing it does.
struct Splat {
    float x, y, r;  // SDL pixels
    SDL_Color color;
    const SDL_Surface* texture = nullptr;  // in the window's format; nullptr for the soft dot
    bool mask = false;                     // the texture is white: only its alpha counts
};

struct Context {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    int width = 0, height = 0;  // drawable pixels
    TextureCache textures;
    TextEngine text;
    Batch batch;
    FrameStats stats;
    bool drawing = false;          // inside the render phase
    bool drawnThisFrame = false;
    bool inFrame = false;
    std::vector<std::string> pendingCaptures;
};

Context* current();  // the open window's context, or nullptr

void drawWorld(Context& ctx);
// Fills a convex shape of n (3 to 8) corners in one colour (the first corner's), inside clip: a quad
// textured from pixels in the target's channel order, perspective-correct from its four corners, or
// any shape flat when texture is nullptr.
void fillConvex(SDL_Surface* target, const SDL_Rect& clip, const SDL_Vertex* q, int n, const SDL_Surface* texture,
                bool opaqueTexture);
// The target is a plain 32-bit surface, in the texture's channel order, that fillConvex can write.
bool canFill(const SDL_Surface* target, const SDL_Surface* texture);
void drawUi(Context& ctx);
bool writePng(Context& ctx, const std::string& path);
// Draws the splats now (after the queued geometry); through copies of the dot texture when the window
// has no surface of its own.
void drawSplats(Context& ctx, const std::vector<Splat>& splats);

inline SDL_Color toSdl(const Color& c) {
    auto ch = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return SDL_Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

}  // namespace vt::sdl
