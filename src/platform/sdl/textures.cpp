/*
 * Loads textures on demand and draws with them: triangles are batched, simple rectangles and
 * particles take shorter routes, and the finished picture can be saved as a PNG. Triangles wait in
 * the batch until the texture or opacity changes or something flushes it. Whatever draws directly,
 * changes the clip or reads the picture back flushes first, which keeps the drawing order as
 * submitted. With the software renderer, opaque rectangles and particles may be written straight
 * into the window's pixels, so SDL's own queue has to be flushed before that as well.
 */
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/log.h"
#include "platform/sdl/sdl_context.h"

namespace vt::sdl {

namespace {
// Resource paths come from game data: relative, no parent steps, so a path never leaves the asset folder.
bool safeResourcePath(const std::string& path) {
    if (path.empty() || path.size() > 256 || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    const std::filesystem::path p(path);
    // Whole path components are compared, so "a..b" passes while "a/../b" is refused.
    for (const auto& part : p)
        if (part == "..") return false;
    // A std::string can hold a NUL byte, but the C string handed to SDL_image would end there and
    // name a different file.
    return path.find('\0') == std::string::npos;
}
}  // namespace

// Loads nothing yet. With an empty assetDir every lookup in get ends in nullptr.
void TextureCache::init(SDL_Renderer* renderer, std::filesystem::path assetDir) {
    renderer_ = renderer;
    dir_ = std::move(assetDir);
}

// Must run before the renderer is destroyed. The pointers are cleared so that softDot can build
// its texture anew after another init.
void TextureCache::release() {
    for (auto& [path, tex] : cache_)
        if (tex) SDL_DestroyTexture(tex);
    cache_.clear();
    if (dot_) SDL_DestroyTexture(dot_);
    if (white_) SDL_DestroyTexture(white_);
    dot_ = white_ = nullptr;
}

// The cache owns the returned texture, so callers must not destroy it.
SDL_Texture* TextureCache::get(const std::string& path) {
    if (path.empty()) return nullptr;
    const auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
    SDL_Texture* tex = nullptr;
    if (!dir_.empty() && safeResourcePath(path)) {
        // The bare name comes last, so a path that carries its own extension still works: "a.png"
        // is tried as a.png.png, a.png.jpg and a.png.bmp before a.png itself.
        for (const char* ext : {".png", ".jpg", ".bmp", ""}) {
            const std::filesystem::path file = dir_ / (path + ext);
            std::error_code ec;
            // The error_code overload keeps a file system error from throwing; it counts as not
            // found.
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            tex = IMG_LoadTexture(renderer_, file.string().c_str());
            if (!tex) logWarning("texture " + file.string() + " could not be read: " + IMG_GetError());
            // The first file that exists settles the search, even when it cannot be decoded.
            break;
        }
    }
    if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // Failures are stored as well, so the disk is searched and a warning logged only once per
    // path.
    cache_[path] = tex;
    return tex;
}

SDL_Texture* TextureCache::softDot() {
    if (dot_) return dot_;
    constexpr int N = 32;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, N, N, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // Sampling at pixel centres keeps the dot symmetric: the first and last columns give
            // -0.96875 and 0.96875.
            const float dx = (x + 0.5f) / N * 2.0f - 1.0f, dy = (y + 0.5f) / N * 2.0f - 1.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Full opacity up to 0.6 of the radius, then a linear fade to zero at the edge; at 0.8
            // the alpha is 0.5.
            const float a = std::clamp((1.0f - d) * 2.5f, 0.0f, 1.0f);
            // The pitch is in bytes while px counts four-byte pixels, hence the division.
            px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, static_cast<Uint8>(a * 255.0f));
        }
    dot_ = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (dot_) SDL_SetTextureBlendMode(dot_, SDL_BLENDMODE_BLEND);
    return dot_;
}

SDL_Texture* TextureCache::white() {
    if (white_) return white_;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    white_ = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (white_) SDL_SetTextureBlendMode(white_, SDL_BLENDMODE_BLEND);
    return white_;
}

// ---- geometry batches ----------------------------------------------------------------------------------

void Batch::add(SDL_Texture* texture, const SDL_Vertex* v, int count) {
    if (count <= 0) return;
    bool opaque = texture == nullptr;
    for (int i = 0; i < count && opaque; ++i) opaque = v[i].color.a == 255;
    // One draw call has one texture and one blend mode, so a change in either sends off what is
    // queued before the new triangles go in.
    if ((texture != texture_ || opaque != opaque_) && !vertices_.empty()) flush();
    texture_ = texture;
    opaque_ = opaque;
    vertices_.insert(vertices_.end(), v, v + count);
    if (stats_) stats_->triangles += count / 3;
}

void Batch::quad(SDL_Texture* texture, const SDL_Vertex q[4]) {
    // Corners may differ by up to a hundredth of a pixel and still count as aligned, which absorbs
    // rounding in the caller's arithmetic.
    auto same = [](float a, float b) { return std::abs(a - b) < 0.01f; };
    const SDL_Color c = q[0].color;
    bool uniform = true;
    for (int i = 1; i < 4; ++i)
        uniform = uniform && q[i].color.r == c.r && q[i].color.g == c.g && q[i].color.b == c.b && q[i].color.a == c.a;
    // Corners in the order top-left, top-right, bottom-right, bottom-left on screen, texture upright.
    const bool aligned = same(q[0].position.y, q[1].position.y) && same(q[2].position.y, q[3].position.y) &&
                         same(q[0].position.x, q[3].position.x) && same(q[1].position.x, q[2].position.x) &&
                         q[0].position.x < q[1].position.x && q[0].position.y < q[3].position.y;
    // The texture must be upright and full height, but may stop short on the right: u = 0.25 on a
    // 64-pixel texture copies its left 16 columns.
    const bool plainUv = q[0].tex_coord.x == 0.0f && q[0].tex_coord.y == 0.0f && q[3].tex_coord.x == 0.0f &&
                         q[3].tex_coord.y == 1.0f && q[1].tex_coord.y == 0.0f && q[2].tex_coord.y == 1.0f &&
                         q[1].tex_coord.x == q[2].tex_coord.x && q[1].tex_coord.x > 0.0f && q[1].tex_coord.x <= 1.0f;
    if (uniform && aligned && (!texture || plainUv)) {
        // This rectangle is drawn at once, so triangles queued earlier must go out first or they
        // would cover it.
        flush();
        const SDL_FRect r{q[0].position.x, q[0].position.y, q[1].position.x - q[0].position.x,
                          q[3].position.y - q[0].position.y};
        if (texture) {
            int tw = 0, th = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
            // At least one column is kept, because a tiny u would otherwise round to an empty
            // source.
            const SDL_Rect src{0, 0, std::max(1, static_cast<int>(tw * q[1].tex_coord.x + 0.5f)), th};
            SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(texture, c.a);
            SDL_RenderCopyF(renderer_, texture, &src, &r);
        } else if (c.a == 255 && surface_ && surface_->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(surface_)) {
            // SDL's own fill streams past the cache, which is slow for many small rectangles; plain stores
            // into the software target are several times faster here.
            SDL_RenderFlush(renderer_);
            // Direct stores bypass the renderer's clipping, so the surface bounds and the current
            // clip are applied by hand.
            SDL_Rect clip{0, 0, surface_->w, surface_->h};
            if (clipped_) SDL_IntersectRect(&clip, &clip_, &clip);
            // Edges are rounded rather than widths, so neighbours meet without gap or overlap: a
            // rectangle from 10.4 to 15.6 fills columns 10 to 15, and one starting at 15.6 begins
            // at 16.
            const int x0 = std::max(clip.x, static_cast<int>(std::lround(r.x)));
            const int y0 = std::max(clip.y, static_cast<int>(std::lround(r.y)));
            const int x1 = std::min(clip.x + clip.w, static_cast<int>(std::lround(r.x + r.w)));
            const int y1 = std::min(clip.y + clip.h, static_cast<int>(std::lround(r.y + r.h)));
            const Uint32 px = SDL_MapRGBA(surface_->format, c.r, c.g, c.b, 255);
            for (int y = y0; y < y1; ++y) {
                // Rows are stepped in bytes because the pitch may exceed the width times four.
                auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface_->pixels) + y * surface_->pitch);
                // When clipping leaves nothing, x1 can lie left of x0; the max turns that into an
                // empty range instead of a reversed one.
                std::fill(row + x0, row + std::max(x0, x1), px);
            }
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(renderer_, &r);
        }
        // These rectangles never pass through add or a filled flush, so they are counted here.
        if (stats_) {
            stats_->triangles += 2;
            ++stats_->batches;
        }
        return;
    }
    // The general case splits the shape along the diagonal from q[0] to q[2].
    const SDL_Vertex t[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    add(texture, t, 6);
}

void Batch::setClip(const SDL_Rect* r) {
    // Triangles already queued belong to the old clip and must be drawn before it changes.
    flush();
    clipped_ = r != nullptr;
    if (r) clip_ = *r;
    SDL_RenderSetClipRect(renderer_, r);
}

// ---- particles -----------------------------------------------------------------------------------------

void drawSplats(Context& ctx, const std::vector<Splat>& splats) {
    if (splats.empty()) return;
    ctx.batch.flush();
    SDL_Surface* surface = ctx.software ? SDL_GetWindowSurface(ctx.window) : nullptr;
    // The blend below handles red and blue together under the mask 0xff00ff, which requires green
    // at bit 8 and the other two at bits 0 and 16, in either order.
    const bool packed = surface && surface->format->Gshift == 8 &&
                        ((surface->format->Rshift == 16 && surface->format->Bshift == 0) ||
                         (surface->format->Rshift == 0 && surface->format->Bshift == 16));
    // The loops are bounded by the context's size, so a surface of another size must not be
    // written directly.
    if (!surface || !packed || surface->format->BytesPerPixel != 4 || surface->w != ctx.width ||
        surface->h != ctx.height) {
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
        std::array<Uint32, 257> t{};
        // The index is the squared distance scaled so that 256 is the rim, which avoids a square
        // root per pixel. Entry 64 is half the radius and holds 256, full weight; entry 256 holds
        // 0.
        for (int i = 0; i <= 256; ++i)
            t[i] = static_cast<Uint32>(std::clamp((1.0f - std::sqrt(i / 256.0f)) * 2.5f, 0.0f, 1.0f) * 256.0f);
        return t;
    }();
    for (const Splat& s : splats) {
        const int y0 = std::max(0, static_cast<int>(s.y - s.r)), y1 = std::min(ctx.height - 1, static_cast<int>(s.y + s.r));
        // Scales squared pixels to table indices: radius 8 gives 4, so a squared distance of 16
        // lands on entry 64. The lower limit prevents division by zero for tiny radii.
        const float inv2 = 256.0f / std::max(s.r * s.r, 0.25f);
        const Uint32 src = (Uint32{s.color.r} << f->Rshift) | (Uint32{s.color.g} << 8) | (Uint32{s.color.b} << f->Bshift);
        const Uint32 srb = src & 0xff00ff, sg = src & 0x00ff00;
        const Uint32 sa = s.color.a;
        for (int y = y0; y <= y1; ++y) {
            const float dy = static_cast<float>(y) + 0.5f - s.y;
            // Half the chord of the circle on this row, squared. Rows whose centre lies outside
            // have none and are skipped before the square root.
            const float span2 = s.r * s.r - dy * dy;
            if (span2 <= 0.0f) continue;
            const float span = std::sqrt(span2);
            const int x0 = std::max(0, static_cast<int>(s.x - span)), x1 = std::min(ctx.width - 1, static_cast<int>(s.x + span));
            auto* row = reinterpret_cast<Uint32*>(base + y * surface->pitch);
            float dx = static_cast<float>(x0) + 0.5f - s.x;
            float d2 = (dx * dx + dy * dy) * inv2;
            // The squared distance is carried along by additions, as (dx + 1)² - dx² = 2dx + 1.
            // With radius 8 and dx = dy = 0.5 it starts at 2, the step is 8, and the next pixel
            // gets 10 = (2.25 + 0.25) * 4.
            float step = (2.0f * dx + 1.0f) * inv2;
            const float step2 = 2.0f * inv2;
            for (int x = x0; x <= x1; ++x, d2 += step, step += step2) {
                // End pixels can fall just outside the circle, so the index is held at 256, where
                // the weight is zero.
                const Uint32 a = (rim[std::min(256u, static_cast<Uint32>(d2))] * sa) >> 8;
                const Uint32 p = row[x];
                // The two weights add up to 256, so each channel's sum stays within 16 bits and
                // blue and red cannot spill into each other. A source of 200 over 100 at weight
                // 128 gives 150.
                const Uint32 rb = ((srb * a + (p & 0xff00ff) * (256 - a)) >> 8) & 0xff00ff;
                const Uint32 g = ((sg * a + (p & 0x00ff00) * (256 - a)) >> 8) & 0x00ff00;
                // Bits that belong to no colour channel keep their old value.
                row[x] = (p & keep) | rb | g;
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void Batch::flush() {
    if (vertices_.empty()) return;
    // Textured triangles use the blend mode set on the texture itself, so only flat ones need the
    // renderer's mode.
    if (!texture_) SDL_SetRenderDrawBlendMode(renderer_, opaque_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture_, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    if (stats_) ++stats_->batches;
    vertices_.clear();
}

// ---- screen capture ------------------------------------------------------------------------------------

bool writePng(Context& ctx, const std::string& path) {
    // Queued triangles must be drawn before the read-back or they would be missing from the
    // picture. Capture before the frame is presented, as the back buffer is undefined afterwards.
    ctx.batch.flush();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, ctx.width, ctx.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(ctx.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    if (ok) {
        // The picture is opaque whatever blending left in the alpha channel.
        auto* px = static_cast<Uint8*>(s->pixels);
        // RGBA32 names the byte order in memory, so alpha is the fourth byte of a pixel on any
        // platform.
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) px[y * s->pitch + x * 4 + 3] = 255;
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    // SDL_image reports through SDL's error string, so one message covers both a failed read-back
    // and a failed save.
    if (!ok) logError("screen capture to " + path + " failed: " + SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace vt::sdl
