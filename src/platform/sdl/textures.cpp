/*
 * Loads image files into textures and surfaces, and draws 2D geometry, particles and screen
 * captures through SDL or straight into the software renderer's surface. A texture pointer leads
 * back to its path, which lets the drawing code fetch the same image as plain pixels and keep
 * scaled, tinted copies of it. Geometry goes one of three ways: triangles queued per texture,
 * shapes held back to be filled by several threads, or rectangles drawn at once. Picture order
 * depends on emptying one queue before another way of drawing starts, and on flushing SDL's own
 * command queue before pixels are written by hand. Scaled copies live on a frame count, so
 * endFrame has to be called once per frame.
 */
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <span>
#include <mutex>
#include <thread>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/sdl/sdl_context.h"

namespace vt::sdl {

namespace {
// Resource paths come from game data: relative, no parent steps, so a path never leaves the asset folder.
bool safeResourcePath(const std::string& path) {
    // Both checks on separators matter: joining an absolute path to the asset folder would replace
    // the folder, and a backslash is a separator on Windows.
    if (path.empty() || path.size() > 256 || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    const std::filesystem::path p(path);
    // Whole components are compared, so "a..b/c" passes while "a/../b" is refused even though it
    // would stay inside the folder.
    for (const auto& part : p)
        if (part == "..") return false;
    // A zero byte would end the name early once it reaches a C function, so the file opened would
    // differ from the path checked.
    return path.find('\0') == std::string::npos;
}
}  // namespace

// Nothing is loaded here; files are read on the first request for each path. With an empty
// assetDir lookups find no file and report no miss.
void TextureCache::init(SDL_Renderer* renderer, std::filesystem::path assetDir) {
    renderer_ = renderer;
    dir_ = std::move(assetDir);
}

// Has to run while the renderer still exists, since destroying an SDL renderer also destroys its
// textures. Afterwards pointers handed out by the cache are dangling, including surfaces held in
// queued shapes.
void TextureCache::release() {
    for (auto& [path, tex] : cache_)
        if (tex) SDL_DestroyTexture(tex);
    cache_.clear();
    // These maps are keyed by texture address. They go together with the textures, because SDL may
    // give a later texture the same address and it would inherit the old one's traits.
    round_.clear();
    average_.clear();
    paths_.clear();
    opaque_.clear();
    // Entries in scaled_ are stored only after their copy was made, so the surface needs no null
    // check, unlike the two caches that remember misses.
    for (auto& [key, sc] : scaled_) SDL_FreeSurface(sc.copy.surface);
    scaled_.clear();
    for (auto& [path, s] : pixels_)
        if (s) SDL_FreeSurface(s);
    pixels_.clear();
    masks_.clear();
    if (dot_) SDL_DestroyTexture(dot_);
    dot_ = nullptr;
}

std::filesystem::path TextureCache::fileFor(const std::string& path) const {
    if (dir_.empty() || !safeResourcePath(path)) return {};
    // The bare name comes last, so "ui/panel" finds ui/panel.png before ui/panel.jpg, and a path
    // that already has its extension is still found by the final try.
    for (const char* ext : {".png", ".jpg", ".bmp", ""}) {
        const std::filesystem::path file = dir_ / (path + ext);
        std::error_code ec;
        // The error_code form keeps an unreadable folder from throwing; it simply counts as not
        // found.
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return {};
}

// A null result stands for an empty path, a missing or unreadable file, or a plain white image.
// The last two kinds are stored as null too, so the disk is not read again for them.
SDL_Texture* TextureCache::get(const std::string& path) {
    if (path.empty()) return nullptr;
    const auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
    SDL_Texture* tex = nullptr;
    if (const auto file = fileFor(path); !file.empty()) {
        SDL_Surface* raw = IMG_Load(file.string().c_str());
        // RGBA32 means the bytes R, G, B, A in memory order on either endianness, which is what
        // the byte offsets below rely on.
        SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (raw) SDL_FreeSurface(raw);
        if (s) {
            // Opaque textures are copied without blending and round ones let discs draw as squares:
            // both are the software renderer's fast paths.
            bool opaque = true, round = true, white = true;
            double sum[4] = {0, 0, 0, 0};
            // The limit is c * c + 2c, almost (c + 1) squared, so the circle is about one pixel
            // larger than the inscribed one. For a 64 pixel image c is 32 and the limit 1088, a
            // radius of about 33, which lets soft rim pixels pass.
            const float c = 0.5f * static_cast<float>(s->w), rr = c * c + 2.0f * c;
            for (int y = 0; y < s->h; ++y) {
                const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
                for (int x = 0; x < s->w; ++x) {
                    const Uint8 a = row[x * 4 + 3];
                    for (int k = 0; k < 4; ++k) sum[k] += row[x * 4 + k];
                    opaque = opaque && a == 255;
                    white = white && a == 255 && row[x * 4] == 255 && row[x * 4 + 1] == 255 && row[x * 4 + 2] == 255;
                    // Height is rescaled to the width before the test, so a non-square image is
                    // held against its inscribed ellipse. With 64 x 32 pixels, row 0 gives 0.5 *
                    // 32 * 2 / 32 - 32 = -31.
                    const float dx = x + 0.5f - c, dy = (y + 0.5f) * c * 2.0f / s->h - c;
                    if (a != 0 && dx * dx + dy * dy > rr) round = false;
                }
            }
            // Dividing by the pixel count times 255 gives means from 0 to 1. The minimum of 1
            // avoids dividing by zero for an empty image.
            const double n = std::max(1, s->w * s->h) * 255.0;
            const Color average{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), float(sum[3] / n)};
            // A plain white texture changes nothing: drawn as the flat colour, it takes the fast fills.
            tex = white ? nullptr : SDL_CreateTextureFromSurface(renderer_, s);
            SDL_FreeSurface(s);
            if (white) {
                // Returning here skips the warning below, as null is the intended result and no
                // load failed.
                cache_[path] = nullptr;
                return nullptr;
            }
            if (tex) {
                average_[tex] = average;
                SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                if (round) round_[tex] = true;
                // The way back from texture to path: without it cachedCopy and the texture form of
                // pixels would treat the texture as foreign and return nothing.
                paths_[tex] = path;
                opaque_[tex] = opaque;
            }
        }
        if (!tex) logWarning("texture " + file.string() + " could not be read: " + IMG_GetError());
    } else if (!dir_.empty()) {
        Lookups::noteMiss("texture", path);
    }
    cache_[path] = tex;
    return tex;
}

namespace {

// Where pixel t of an axis of tLen pixels samples a source axis of sLen pixels when a band of tB target
// (sB source) pixels at each end keeps its scale; the middle stretches.
int slicedSource(int t, int tLen, int tB, int sLen, int sB) {
    // With 100 target pixels, a target band of 10, 32 source pixels and a source band of 8, t = 5
    // samples 5 * 8 / 10 = 4. A band of 0 does not reach either division, since no t in range
    // passes the two tests.
    if (t < tB) return t * sB / tB;
    // Counted back from the far end so that the last target pixel hits the last source pixel: in
    // the same example t = 95 gives 31 - 4 * 8 / 10 = 28.
    if (t >= tLen - tB) return sLen - 1 - (tLen - 1 - t) * sB / tB;
    // In the same example t = 50 gives 8 + 40 * 16 / 80 = 16. The lower bound on sMid covers a
    // source that is all band: the middle then repeats one source pixel.
    const int tMid = std::max(1, tLen - 2 * tB), sMid = std::max(1, sLen - 2 * sB);
    return std::min(sLen - 1, sB + (t - tB) * sMid / tMid);
}

// The source's corners and edges kept, its middle stretched to w x h (nearest pixel).
SDL_Surface* sliceCopy(const SDL_Surface* src, int w, int h, int border) {
    // The copy has the source's pixel format, so whole 32-bit pixels can be moved without
    // unpacking the channels.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, src->format->format);
    if (!out) return nullptr;
    // One band width serves both axes, limited by the shorter side, so the corners stay square. A
    // 20 x 12 target with border 8 gets a band of 6, and the source's band is squeezed into it
    // rather than cut off.
    const int tb = std::min({border, w / 2, h / 2});
    const int sb = std::min({border, src->w / 2, src->h / 2});
    // The column mapping is the same for each row, so it is worked out once.
    std::vector<int> columns(w);
    for (int x = 0; x < w; ++x) columns[x] = slicedSource(x, w, tb, src->w, sb);
    for (int y = 0; y < h; ++y) {
        const int sy = slicedSource(y, h, tb, src->h, sb);
        const auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + sy * src->pitch);
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < w; ++x) to[x] = from[columns[x]];
    }
    return out;
}

SDL_Surface* stretchCopy(const SDL_Surface* src, int w, int h) {
    // SDL's stretch takes a non-const source, so it works on a private copy and the cached pixels
    // stay untouched.
    SDL_Surface* copy = SDL_ConvertSurface(const_cast<SDL_Surface*>(src), src->format, 0);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, src->format->format);
    // Either allocation or the stretch itself may fail; the three cases end in one null result
    // with nothing leaked.
    if (!copy || !out || SDL_SoftStretchLinear(copy, nullptr, out, nullptr) != 0) {
        if (out) SDL_FreeSurface(out);
        out = nullptr;
    }
    if (copy) SDL_FreeSurface(copy);
    return out;
}

// The tint is baked in, so the blit needs no colour modulation (SDL's slow path).
void bakeTint(SDL_Surface* out, SDL_Color tint) {
    // A full white tint leaves each channel as it is, so the pass over the pixels can be skipped.
    if (tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255) return;
    for (int y = 0; y < out->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < out->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], out->format, &r, &g, &b, &a);
            // Adding 1 before the shift makes 255 an exact identity: 200 * 256 >> 8 is 200. A tint
            // of 127 halves it to 200 * 128 >> 8 = 100, and a tint of 0 gives 0.
            row[x] = SDL_MapRGBA(out->format, static_cast<Uint8>(r * (tint.r + 1) >> 8), static_cast<Uint8>(g * (tint.g + 1) >> 8),
                                 static_cast<Uint8>(b * (tint.b + 1) >> 8), static_cast<Uint8>(a * (tint.a + 1) >> 8));
        }
    }
}

// Whether everything inside the border band is one pixel value.
bool flatInside(const SDL_Surface* s, int border, Uint32& value) {
    // Without a pixel inside the band there is no middle to describe. The caller may use value
    // only when the result is true, since it is also written before a mismatch is found.
    if (s->w <= 2 * border || s->h <= 2 * border) return false;
    value = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + border * s->pitch)[border];
    for (int y = border; y < s->h - border; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = border; x < s->w - border; ++x)
            if (row[x] != value) return false;
    }
    return true;
}

}  // namespace

// Looks up the copy by a text key and makes it on a miss: source pixels, resize, tint, blend mode,
// then the test for a flat middle. The pointer aims into scaled_ and stays good until endFrame or
// release drops the entry.
const TextureCache::Sliced* TextureCache::cachedCopy(SDL_Texture* texture, int w, int h, SDL_Color tint, int border,
                                                      const SDL_PixelFormat* format) {
    const auto path = paths_.find(texture);
    // Textures that get did not load have no path and hence no pixels to copy from. The size limit
    // caps one copy at 4096 * 4096 * 4 bytes, 64 MiB.
    if (path == paths_.end() || w <= 0 || h <= 0 || w > 4096 || h > 4096) return nullptr;
    std::string key = path->second;
    // The separators keep numbers from running together, such as 11 x 2 and 1 x 12. The pixel
    // format is not in the key, so callers have to pass the same window format throughout.
    key += '\x01' + std::to_string(w) + 'x' + std::to_string(h) + '#' +
           std::to_string((tint.r << 24) | (tint.g << 16) | (tint.b << 8) | tint.a) + '/' + std::to_string(border);
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        it->second.lastUsed = frame_;
        return &it->second.copy;
    }
    const SDL_Surface* src = pixels(path->second, format);
    if (!src) return nullptr;
    SDL_Surface* out = border > 0 ? sliceCopy(src, w, h, border) : stretchCopy(src, w, h);
    if (!out) return nullptr;
    bakeTint(out, tint);
    // A see-through tint makes even an opaque image need blending. With blending off, the later
    // blit is a plain copy.
    const bool opaque = opaque_[texture] && tint.a == 255;
    SDL_SetSurfaceBlendMode(out, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    // The band stored is the one sliceCopy really used, so the drawing code cuts the copy at the
    // right pixels even when the requested border was too wide.
    Sliced copy{out, std::min({border, w / 2, h / 2}), false, {}};
    Uint32 middle = 0;
    if (border > 0 && flatInside(out, copy.border, middle)) {
        copy.flatMiddle = true;
        // Read after the tint was baked in, so the caller fills with this colour as it stands and
        // must not tint it again.
        SDL_GetRGBA(middle, out->format, &copy.middle.r, &copy.middle.g, &copy.middle.b, &copy.middle.a);
    }
    // From here the map owns the surface. Growing an unordered_map does not move its elements, so
    // pointers returned earlier stay valid.
    return &(scaled_[key] = Scaled{copy, frame_}).copy;
}

// The surface still belongs to the cache: callers blit from it and must not free it or keep it
// across frames.
SDL_Surface* TextureCache::scaled(SDL_Texture* texture, int w, int h, SDL_Color tint, const SDL_PixelFormat* format) {
    const Sliced* copy = cachedCopy(texture, w, h, tint, 0, format);
    return copy ? copy->surface : nullptr;
}

// A border below 1 is raised to 1, because 0 would select the smooth whole-image stretch in
// cachedCopy. An empty result has a null surface and tells the caller to draw another way.
TextureCache::Sliced TextureCache::sliced(SDL_Texture* texture, int w, int h, SDL_Color tint, int border,
                                          const SDL_PixelFormat* format) {
    const Sliced* copy = cachedCopy(texture, w, h, tint, std::max(1, border), format);
    return copy ? *copy : Sliced{};
}

void TextureCache::endFrame() {
    ++frame_;
    // Sizes that change every frame (a growing cloud) must not pile up.
    if (scaled_.size() < 64 && frame_ % 120 != 0) return;
    // Runs when 64 or more copies are held, otherwise on each 120th frame. A copy last used in
    // frame 10 survives a sweep at counts 11 and 12 and is freed at 13, so one in steady use is
    // not remade.
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (frame_ - it->second.lastUsed > 2) {
            SDL_FreeSurface(it->second.copy.surface);
            it = scaled_.erase(it);
        } else {
            ++it;
        }
    }
}

const SDL_Surface* TextureCache::pixels(const std::string& path, const SDL_PixelFormat* format) {
    if (path.empty()) return nullptr;
    // Kept apart from the textures, so an image used both ways is decoded twice. The first call
    // fixes the channel order for this path.
    if (auto it = pixels_.find(path); it != pixels_.end()) return it->second;
    SDL_Surface* out = nullptr;
    if (const auto file = fileFor(path); !file.empty()) {
        if (SDL_Surface* raw = IMG_Load(file.string().c_str())) {
            // The window's channel order with alpha in the top byte.
            out = SDL_ConvertSurfaceFormat(raw, format->Rshift == 16 ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_ABGR8888, 0);
            SDL_FreeSurface(raw);
            // White with only its alpha varying: a particle then needs just its own colour and the mask.
            bool mask = out != nullptr;
            for (int y = 0; out && mask && y < out->h; ++y) {
                const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(out->pixels) + y * out->pitch);
                // Fully transparent pixels pass whatever colour they hold, since they add nothing
                // to the picture. One visible pixel that is not white ends the scan.
                for (int x = 0; x < out->w && mask; ++x) mask = (row[x] >> 24) == 0 || (row[x] & 0xffffff) == 0xffffff;
            }
            if (mask) masks_.insert(out);
        }
    }
    pixels_[path] = out;
    return out;
}

SDL_Texture* TextureCache::softDot() {
    // Built on first use; after a failure dot_ stays null and the next call tries again.
    if (dot_) return dot_;
    constexpr int N = 32;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, N, N, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float dx = (x + 0.5f) / N * 2.0f - 1.0f, dy = (y + 0.5f) / N * 2.0f - 1.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Full strength out to a distance of 0.6, then a straight fade: 0.8 gives about 0.5
            // and the rim at 1 gives 0.
            const float a = std::clamp((1.0f - d) * 2.5f, 0.0f, 1.0f);
            px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, static_cast<Uint8>(a * 255.0f));
        }
    dot_ = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (dot_) SDL_SetTextureBlendMode(dot_, SDL_BLENDMODE_BLEND);
    return dot_;
}

// ---- geometry batches ----------------------------------------------------------------------------------

void Batch::add(SDL_Texture* texture, const SDL_Vertex* v, int count) {
    if (count <= 0) return;
    // Shapes held back earlier belong beneath these triangles, so they are filled first. This also
    // keeps filled_ and vertices_ from both holding work at once.
    fillAll();
    bool opaque = texture == nullptr;
    for (int i = 0; i < count && opaque; ++i) opaque = v[i].color.a == 255;
    // One SDL_RenderGeometry call takes one texture and one blend mode, so a change of either ends
    // the run. A solid flat triangle followed by a translucent one therefore costs two calls.
    if ((texture != texture_ || opaque != opaque_) && !vertices_.empty()) flush();
    texture_ = texture;
    opaque_ = opaque;
    vertices_.insert(vertices_.end(), v, v + count);
    if (stats_) stats_->triangles += count / 3;
}

// Tries the cheapest way first: an upright rectangle of one colour is drawn at once, another
// single-colour quad is held for the row filler if the target allows it, and the rest becomes two
// triangles.
void Batch::quad(SDL_Texture* texture, const SDL_Vertex q[4]) {
    auto same = [](float a, float b) { return std::abs(a - b) < 0.01f; };
    const SDL_Color c = q[0].color;
    bool uniform = true;
    for (int i = 1; i < 4; ++i)
        uniform = uniform && q[i].color.r == c.r && q[i].color.g == c.g && q[i].color.b == c.b && q[i].color.a == c.a;
    // Corners in the order top-left, top-right, bottom-right, bottom-left on screen, texture upright.
    const bool aligned = same(q[0].position.y, q[1].position.y) && same(q[2].position.y, q[3].position.y) &&
                         same(q[0].position.x, q[3].position.x) && same(q[1].position.x, q[2].position.x) &&
                         q[0].position.x < q[1].position.x && q[0].position.y < q[3].position.y;
    // The image has to start at its left edge and use its full height, but may stop early on the
    // right: u up to 0.5 draws the left half, as for a partly filled bar.
    const bool plainUv = q[0].tex_coord.x == 0.0f && q[0].tex_coord.y == 0.0f && q[3].tex_coord.x == 0.0f &&
                         q[3].tex_coord.y == 1.0f && q[1].tex_coord.y == 0.0f && q[2].tex_coord.y == 1.0f &&
                         q[1].tex_coord.x == q[2].tex_coord.x && q[1].tex_coord.x > 0.0f && q[1].tex_coord.x <= 1.0f;
    if (uniform && aligned && (!texture || plainUv)) {
        flush();
        const SDL_FRect r{q[0].position.x, q[0].position.y, q[1].position.x - q[0].position.x,
                          q[3].position.y - q[0].position.y};
        // Both edges are rounded and the size is their difference, so neighbours meet without gap
        // or overlap. From x 10.4 with width 5.2 the edges are 10 and 16, and a rectangle starting
        // at 15.6 begins at 16.
        const int ix = static_cast<int>(std::lround(r.x)), iy = static_cast<int>(std::lround(r.y));
        const int iw = static_cast<int>(std::lround(r.x + r.w)) - ix, ih = static_cast<int>(std::lround(r.y + r.h)) - iy;
        if (iw <= 0 || ih <= 0) return;  // covers no pixel
        // The cached copy holds the whole image, so it fits only when u runs to 1.
        SDL_Surface* pre = texture && surface_ && textures_ && q[1].tex_coord.x == 1.0f
                               ? textures_->scaled(texture, iw, ih, c, surface_->format)
                               : nullptr;
        if (pre) {
            // A scaled, tinted copy blits with SDL's plain (vectorised) blitters.
            blit(pre, SDL_Rect{0, 0, iw, ih}, ix, iy);
        } else if (texture) {
            int tw = 0, th = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
            const SDL_Rect src{0, 0, std::max(1, static_cast<int>(tw * q[1].tex_coord.x + 0.5f)), th};
            // Whole pixels, as the blit above: SDL truncates a fractional size, and its scaled copy divides by a
            // width or height of 0.
            const SDL_Rect dst{ix, iy, iw, ih};
            // Both settings stay on the texture after the copy, so they are set again before each
            // one.
            SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(texture, c.a);
            SDL_RenderCopy(renderer_, texture, &src, &dst);
        } else if (c.a == 255 && surface_ && surface_->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(surface_)) {
            fillOpaque(SDL_Rect{ix, iy, iw, ih}, c);
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(renderer_, &r);
        }
        if (stats_) {
            stats_->triangles += 2;
            ++stats_->batches;
        }
        return;
    }
    if (uniform && surface_ && textures_) {
        // Null for a texture the cache did not load; such a quad falls through to the triangles
        // below.
        const SDL_Surface* pixels = texture ? textures_->pixels(texture, surface_->format) : nullptr;
        if ((!texture || pixels) && canFill(surface_, pixels)) {
            defer(q, 4, pixels, texture && textures_->isOpaque(texture));
            return;
        }
    }
    const SDL_Vertex t[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    add(texture, t, 6);
}

// SDL's own fill streams past the cache, which is slow for many small rectangles; plain stores into the
// software target are several times faster here.
void Batch::fillOpaque(const SDL_Rect& r, SDL_Color c) {
    // The renderer queues its commands, so earlier ones must run now or they would later paint
    // over these pixels.
    SDL_RenderFlush(renderer_);
    SDL_Rect clip{0, 0, surface_->w, surface_->h};
    // Direct writes bypass the renderer's clip, so it is applied by hand.
    if (clipped_) SDL_IntersectRect(&clip, &clip_, &clip);
    const int x0 = std::max(clip.x, r.x), y0 = std::max(clip.y, r.y);
    const int x1 = std::min(clip.x + clip.w, r.x + r.w), y1 = std::min(clip.y + clip.h, r.y + r.h);
    const Uint32 px = SDL_MapRGBA(surface_->format, c.r, c.g, c.b, 255);
    for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) + y * surface_->pitch);
        // The end is held at or after the start, which leaves an empty range when the rectangle
        // lies wholly beside the clip.
        std::fill(row + x0, row + std::max(x0, x1), px);
    }
}

void Batch::blit(SDL_Surface* source, const SDL_Rect& from, int x, int y) {
    SDL_RenderFlush(renderer_);
    SDL_Rect old;
    SDL_GetClipRect(surface_, &old);
    // The blit obeys the target surface's own clip rectangle, so ours is lent to it and the
    // previous one put back afterwards. The source's blend mode, set in cachedCopy, decides
    // between copying and blending.
    SDL_SetClipRect(surface_, clipped_ ? &clip_ : nullptr);
    SDL_Rect src = from, dst{x, y, from.w, from.h};
    SDL_BlitSurface(source, &src, surface_, &dst);
    SDL_SetClipRect(surface_, &old);
}

void Batch::sliced(SDL_Texture* texture, const SDL_FRect& r, SDL_Color tint, int border) {
    flush();
    const int ix = static_cast<int>(std::lround(r.x)), iy = static_cast<int>(std::lround(r.y));
    const int iw = static_cast<int>(std::lround(r.x + r.w)) - ix, ih = static_cast<int>(std::lround(r.y + r.h)) - iy;
    if (iw <= 0 || ih <= 0 || tint.a == 0) return;
    if (stats_) {
        stats_->triangles += 2;
        ++stats_->batches;
    }
    const bool direct = surface_ && textures_ && surface_->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(surface_);
    if (const TextureCache::Sliced copy = direct ? textures_->sliced(texture, iw, ih, tint, border, surface_->format)
                                                 : TextureCache::Sliced{};
        copy.surface) {
        // The four bands share no pixel, so a translucent edge is not blended twice. For 100 x 40
        // and b = 8 they are two strips of 100 x 8 and two sides of 8 x 24, around a middle of 84
        // x 24.
        const int b = copy.border;
        if (!copy.flatMiddle) {
            blit(copy.surface, SDL_Rect{0, 0, iw, ih}, ix, iy);
            return;
        }
        // Only the band is blitted; the middle of a panel is a plain fill, the software renderer's fastest.
        for (const SDL_Rect& band : {SDL_Rect{0, 0, iw, b}, SDL_Rect{0, ih - b, iw, b}, SDL_Rect{0, b, b, ih - 2 * b},
                                     SDL_Rect{iw - b, b, b, ih - 2 * b}})
            blit(copy.surface, band, ix + band.x, iy + band.y);
        const SDL_Rect middle{ix + b, iy + b, iw - 2 * b, ih - 2 * b};
        if (copy.middle.a == 255) {
            fillOpaque(middle, copy.middle);
        } else if (copy.middle.a > 0) {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer_, copy.middle.r, copy.middle.g, copy.middle.b, copy.middle.a);
            SDL_RenderFillRect(renderer_, &middle);
        }
        return;
    }
    // Without a software target: nine copies, corners and edges at their own scale.
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    const int sb = std::min({border, tw / 2, th / 2}), tb = std::min({border, iw / 2, ih / 2});
    // Cut lines along each axis: a 32 pixel texture with sb = 8 is cut at 0, 8, 24 and 32, and a
    // 100 pixel target starting at 10 with tb = 8 at 10, 18, 102 and 110.
    const int sx[4] = {0, sb, tw - sb, tw}, sy[4] = {0, sb, th - sb, th};
    const int dx[4] = {ix, ix + tb, ix + iw - tb, ix + iw}, dy[4] = {iy, iy + tb, iy + ih - tb, iy + ih};
    SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture, tint.a);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const SDL_Rect src{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            const SDL_Rect dst{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            // Pieces vanish when the bands meet in the middle or the border is 0, and are skipped.
            if (src.w > 0 && src.h > 0 && dst.w > 0 && dst.h > 0) SDL_RenderCopy(renderer_, texture, &src, &dst);
        }
}

bool Batch::convex(const SDL_Vertex* v, int n) {
    if (!surface_ || n < 3 || n > 8 || !canFill(surface_, nullptr)) return false;
    // The row filler takes its colour from the first corner alone, so a shape with a colour
    // gradient has to be sent as triangles.
    for (int i = 1; i < n; ++i)
        if (std::memcmp(&v[i].color, &v[0].color, sizeof(SDL_Color)) != 0) return false;
    defer(v, n, nullptr, false);
    return true;
}

void Batch::defer(const SDL_Vertex* v, int n, const SDL_Surface* pixels, bool opaque) {
    // The first held shape pushes out the triangles and SDL's queue, because the fill later writes
    // pixels directly. Later shapes skip this, since other drawing through the batch empties
    // filled_ before it starts.
    if (filled_.empty()) {
        flush();
        SDL_RenderFlush(renderer_);
    }
    Filled f{};
    std::copy(v, v + n, f.q);
    f.n = n;
    // Borrowed from the texture cache, so the surface has to outlive the fill.
    f.pixels = pixels;
    f.opaque = opaque;
    f.clip = SDL_Rect{0, 0, surface_->w, surface_->h};
    if (clipped_) SDL_IntersectRect(&f.clip, &clip_, &f.clip);
    filled_.push_back(f);
    if (stats_) stats_->triangles += n - 2;
}

void Batch::setClip(const SDL_Rect* r) {
    // Queued geometry was meant for the old clip, so it is drawn before the change.
    flush();
    clipped_ = r != nullptr;
    // Copied, so the caller's rectangle may go away; the direct fills and blits read it later.
    if (r) clip_ = *r;
    SDL_RenderSetClipRect(renderer_, r);
}

// ---- particles -----------------------------------------------------------------------------------------

namespace {
// A particle's square of texture, sampled nearest, tinted by its colour and blended over the target.
// The texture is in the target's channel order with alpha in the top byte.
void splatTextured(const Splat& s, SDL_Surface* surface, Uint32 keep, int bandLo, int bandHi) {
    const SDL_Surface* t = s.texture;
    // x1 and y1 are inclusive, while bandHi is one past the last row. Limiting the rows to the
    // band is what lets several threads draw the same particle.
    const int x0 = std::max(0, static_cast<int>(s.x - s.r)), x1 = std::min(surface->w - 1, static_cast<int>(s.x + s.r));
    const int y0 = std::max(bandLo, static_cast<int>(s.y - s.r)), y1 = std::min(bandHi - 1, static_cast<int>(s.y + s.r));
    if (x0 > x1 || y0 > y1) return;
    const float scale = 1.0f / (2.0f * std::max(s.r, 0.25f));
    const Uint32 cr = s.color.r + 1, cg = s.color.g + 1, cb = s.color.b + 1, ca = s.color.a + 1;
    const int rshift = surface->format->Rshift, bshift = surface->format->Bshift;
    const bool mask = s.mask;
    const Uint32 srcRb = (Uint32{s.color.r} << rshift) | (Uint32{s.color.b} << bshift), srcG = Uint32{s.color.g} << 8;
    auto* base = static_cast<Uint8*>(surface->pixels);
    // Texel columns once per particle, not once per pixel.
    int columns[1024];
    const int n = std::min(x1 - x0 + 1, 1024);
    // Samples at pixel centres. For s.x = 100, r = 8 and 32 texels, x = 92 gives 0.5 / 16 * 32 =
    // 1; the last pixel, 108, gives 33, which the clamp brings back to 31.
    for (int i = 0; i < n; ++i)
        columns[i] = std::clamp(static_cast<int>((static_cast<float>(x0 + i) + 0.5f - (s.x - s.r)) * scale * t->w), 0, t->w - 1);
    for (int y = y0; y <= y1; ++y) {
        const int ty = std::clamp(static_cast<int>((static_cast<float>(y) + 0.5f - (s.y - s.r)) * scale * t->h), 0, t->h - 1);
        const auto* trow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(t->pixels) + ty * t->pitch);
        auto* row = reinterpret_cast<Uint32*>(base + y * surface->pitch) + x0;
        if (mask) {
            for (int i = 0; i < n; ++i) {
                const Uint32 a = ((trow[columns[i]] >> 24) * ca) >> 8;
                if (a == 0) continue;
                const Uint32 p = row[i];
                // Red and blue sit 16 bits apart and the weights add up to 256, so each result
                // fits its own 16 bits and does not carry into the other.
                const Uint32 rb = ((srcRb * a + (p & 0xff00ff) * (256 - a)) >> 8) & 0xff00ff;
                const Uint32 g = ((srcG * a + (p & 0x00ff00) * (256 - a)) >> 8) & 0x00ff00;
                row[i] = (p & keep) | rb | g;
            }
            continue;
        }
        for (int i = 0; i < n; ++i) {
            const Uint32 texel = trow[columns[i]];
            const Uint32 a = ((texel >> 24) * ca) >> 8;
            if (a == 0) continue;
            const Uint32 tr = (((texel >> rshift) & 0xff) * cr) >> 8;
            const Uint32 tg = (((texel >> 8) & 0xff) * cg) >> 8;
            const Uint32 tb = (((texel >> bshift) & 0xff) * cb) >> 8;
            const Uint32 srb = (tr << rshift) | (tb << bshift);
            const Uint32 p = row[i];
            const Uint32 rb = ((srb * a + (p & 0xff00ff) * (256 - a)) >> 8) & 0xff00ff;
            const Uint32 g = (((tg << 8) * a + (p & 0x00ff00) * (256 - a)) >> 8) & 0x00ff00;
            row[i] = (p & keep) | rb | g;
        }
    }
}

// Workers that share the rows of the screen: bands never overlap, and inside a band the particles
// keep their order, so the picture is the same as drawn on one thread.
class BandPool {
public:
    // The threads start on the first use that asks for the pool and are joined at program exit.
    static BandPool& instance() {
        static BandPool pool;
        return pool;
    }
    // Counts the calling thread, which works through bands too.
    int size() const { return static_cast<int>(workers_.size()) + 1; }
    void run(int bands, const std::function<void(int)>& fn) {
        {
            // One job is held at a time, so run must not be called from inside a band or from two
            // threads at once. fn is called from several threads together, and stays referenced
            // until run returns.
            std::lock_guard lock(m_);
            job_ = &fn;
            bands_ = bands;
            next_ = 0;
            done_ = 0;
            ++generation_;
        }
        cv_.notify_all();
        work();
        std::unique_lock lock(m_);
        // Waits for finished bands rather than taken ones, since a worker may still be drawing the
        // last band when the caller finds none left.
        doneCv_.wait(lock, [&] { return done_ == bands_; });
        job_ = nullptr;
    }
    ~BandPool() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : workers_) t.join();
    }

private:
    BandPool() {
        // hardware_concurrency may report 0, which becomes no workers and leaves the work to the
        // caller. With 16 hardware threads there are 7 workers.
        const int n = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8) - 1;
        for (int i = 0; i < n; ++i)
            workers_.emplace_back([this] {
                uint64_t seen = 0;
                for (;;) {
                    {
                        std::unique_lock lock(m_);
                        // Comparing generations rather than a flag lets each worker answer a job
                        // once, even if it was not yet waiting when the notice went out.
                        cv_.wait(lock, [&] { return stop_ || generation_ != seen; });
                        if (stop_) return;
                        seen = generation_;
                    }
                    work();
                }
            });
    }
    void work() {
        for (;;) {
            int band;
            const std::function<void(int)>* job;
            {
                std::lock_guard lock(m_);
                // Bands are handed out one by one under the lock, so a quick thread takes more of
                // them. A worker that wakes late finds no job or no band and goes back to waiting.
                if (!job_ || next_ >= bands_) return;
                band = next_++;
                job = job_;
            }
            (*job)(band);
            std::lock_guard lock(m_);
            if (++done_ == bands_) doneCv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_, doneCv_;
    std::vector<std::thread> workers_;
    const std::function<void(int)>* job_ = nullptr;
    int bands_ = 0, next_ = 0, done_ = 0;
    uint64_t generation_ = 0;
    bool stop_ = false;
};

}  // namespace

void drawSplats(Context& ctx, const std::vector<Splat>& splats) {
    if (splats.empty()) return;
    ctx.batch.flush();
    SDL_Surface* surface = ctx.software ? SDL_GetWindowSurface(ctx.window) : nullptr;
    // The blend needs green in the second byte and red and blue on either side of it; other
    // layouts take the route through SDL.
    const bool packed = surface && surface->format->Gshift == 8 &&
                        ((surface->format->Rshift == 16 && surface->format->Bshift == 0) ||
                         (surface->format->Rshift == 0 && surface->format->Bshift == 16));
    if (!surface || !packed || surface->format->BytesPerPixel != 4 || surface->w != ctx.width ||
        surface->h != ctx.height) {
        // This route draws textured particles as soft dots too, since it uses neither the splat's
        // texture nor its mask.
        SDL_Texture* dot = ctx.textures.softDot();
        for (const Splat& s : splats) {
            SDL_SetTextureColorMod(dot, s.color.r, s.color.g, s.color.b);
            SDL_SetTextureAlphaMod(dot, s.color.a);
            const SDL_FRect dst{s.x - s.r, s.y - s.r, 2.0f * s.r, 2.0f * s.r};
            SDL_RenderCopyF(ctx.renderer, dot, nullptr, &dst);
        }
        return;
    }
    SDL_RenderFlush(ctx.renderer);  // everything queued so far lands first
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const SDL_PixelFormat* f = surface->format;
    // Red and blue blend together in one word, green on its own: the usual two-multiply blend.
    const Uint32 keep = ~(f->Rmask | f->Gmask | f->Bmask);
    auto* base = static_cast<Uint8*>(surface->pixels);
    // Alpha by squared distance from the centre: the dot texture's soft rim, full inside, fading over
    // the outer 40%.
    static const auto rim = [] {
        // Indexed by squared distance times 256, which saves a square root per pixel. Entry 144 is
        // distance 0.75: (1 - 0.75) * 2.5 * 256 = 160.
        std::array<Uint32, 257> t{};
        for (int i = 0; i <= 256; ++i)
            t[i] = static_cast<Uint32>(std::clamp((1.0f - std::sqrt(i / 256.0f)) * 2.5f, 0.0f, 1.0f) * 256.0f);
        return t;
    }();
  auto band = [&](int lo, int hi) {
    for (const Splat& s : splats) {
        if (s.texture) {
            splatTextured(s, surface, keep, lo, hi);
            continue;
        }
        const int y0 = std::max(lo, static_cast<int>(s.y - s.r)), y1 = std::min(hi - 1, static_cast<int>(s.y + s.r));
        const float inv2 = 256.0f / std::max(s.r * s.r, 0.25f);
        const Uint32 src = (Uint32{s.color.r} << f->Rshift) | (Uint32{s.color.g} << 8) | (Uint32{s.color.b} << f->Bshift);
        const Uint32 srb = src & 0xff00ff, sg = src & 0x00ff00;
        // Needs no added 1, because the rim table already reaches 256: 256 * 255 >> 8 is 255.
        const Uint32 sa = s.color.a;
        for (int y = y0; y <= y1; ++y) {
            const float dy = static_cast<float>(y) + 0.5f - s.y;
            // Half the width of the circle at this row, squared; zero or less means the row's
            // centre line misses the circle.
            const float span2 = s.r * s.r - dy * dy;
            if (span2 <= 0.0f) continue;
            const float span = std::sqrt(span2);
            const int x0 = std::max(0, static_cast<int>(s.x - span)), x1 = std::min(ctx.width - 1, static_cast<int>(s.x + span));
            auto* row = reinterpret_cast<Uint32*>(base + y * surface->pitch);
            float dx = static_cast<float>(x0) + 0.5f - s.x;
            float d2 = (dx * dx + dy * dy) * inv2;
            // Squared distance is followed by addition alone, as (dx + 1)^2 - dx^2 = 2dx + 1. With
            // r = 4, inv2 is 16; dx = dy = 0.5 gives 8 and a step of 32, and the next pixel is 40
            // = (2.25 + 0.25) * 16.
            float step = (2.0f * dx + 1.0f) * inv2;
            const float step2 = 2.0f * inv2;
            for (int x = x0; x <= x1; ++x, d2 += step, step += step2) {
                const Uint32 a = (rim[std::min(256u, static_cast<Uint32>(d2))] * sa) >> 8;
                const Uint32 p = row[x];
                const Uint32 rb = ((srb * a + (p & 0xff00ff) * (256 - a)) >> 8) & 0xff00ff;
                const Uint32 g = ((sg * a + (p & 0x00ff00) * (256 - a)) >> 8) & 0x00ff00;
                row[x] = (p & keep) | rb | g;
            }
        }
    }
  };
    BandPool& pool = BandPool::instance();
    // Enough work to be worth sharing: a storm's worth of particles.
    const int bands = splats.size() < 200 ? 1 : pool.size() * 2;
    if (bands == 1) {
        band(0, ctx.height);
    } else {
        const int h = ctx.height;
        // Neighbouring bands compute their common edge by the same formula, so no row is lost or
        // drawn twice. With 1080 rows and 16 bands the first is 0 to 67 and the second 67 to 135.
        pool.run(bands, [&](int i) { band(h * i / bands, h * (i + 1) / bands); });
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void Batch::fillAll() {
    if (filled_.empty()) return;
    // Bounding boxes, not clipped, stand in for the true area: a cheap guess at whether waking the
    // threads pays off. The limit of 60000 is a box of about 245 x 245 pixels.
    double area = 0.0;
    for (const Filled& f : filled_) {
        float x0 = f.q[0].position.x, x1 = x0, y0 = f.q[0].position.y, y1 = y0;
        for (const SDL_Vertex& v : std::span(f.q, static_cast<size_t>(f.n))) {
            x0 = std::min(x0, v.position.x), x1 = std::max(x1, v.position.x);
            y0 = std::min(y0, v.position.y), y1 = std::max(y1, v.position.y);
        }
        area += static_cast<double>(x1 - x0) * (y1 - y0);
    }
    // Each thread takes whole rows and draws every quad's part of them in order: the same picture as
    // one thread drawing the quads one after another.
    BandPool& pool = BandPool::instance();
    const int bands = area < 60000.0 ? 1 : pool.size() * 2, h = surface_->h;
    const auto band = [&](int i) {
        for (const Filled& f : filled_) {
            SDL_Rect rows{f.clip.x, h * i / bands, f.clip.w, h * (i + 1) / bands - h * i / bands};
            // An empty overlap is skipped. The rest is passed as the clip, so the shape's edges
            // are computed from its full outline and match across bands.
            if (SDL_IntersectRect(&rows, &f.clip, &rows)) fillConvex(surface_, rows, f.q, f.n, f.pixels, f.opaque);
        }
    };
    if (bands == 1) band(0);
    else pool.run(bands, band);
    // Only after run has returned, since the workers read this list while they draw.
    filled_.clear();
    if (stats_) ++stats_->batches;
}

void Batch::flush() {
    fillAll();
    if (vertices_.empty()) return;
    // Flat triangles use the renderer's draw blend mode, while a texture carries its own, so it is
    // set just for the former.
    if (!texture_) SDL_SetRenderDrawBlendMode(renderer_, opaque_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture_, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    if (stats_) ++stats_->batches;
    vertices_.clear();
}

// ---- screen capture ------------------------------------------------------------------------------------

bool writePng(Context& ctx, const std::string& path) {
    // Shapes and triangles still queued would be missing from the picture. It has to be taken
    // before the frame is presented, as SDL does not promise the back buffer's content after that.
    ctx.batch.flush();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, ctx.width, ctx.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(ctx.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    if (ok) {
        // The picture is opaque whatever blending left in the alpha channel.
        auto* px = static_cast<Uint8*>(s->pixels);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) px[y * s->pitch + x * 4 + 3] = 255;
        // Written under a temp name and renamed, so the picture's name only ever holds a whole file.
        const std::string part = path + ".part";
        // The rename runs only after a complete save; if either fails, the partial file is removed
        // and the result is false.
        ok = IMG_SavePNG(s, part.c_str()) == 0 && std::rename(part.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(part.c_str());
    }
    if (!ok) logError("screen capture to " + path + " failed: " + SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace vt::sdl
