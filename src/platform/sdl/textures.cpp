#include <SDL_image.h>

#include <cmath>

#include "platform/log.h"
#include "platform/sdl/sdl_context.h"

namespace vt::sdl {

namespace {
// Resource paths come from game data: relative, no parent steps, so a path never leaves the asset folder.
bool safeResourcePath(const std::string& path) {
    if (path.empty() || path.size() > 256 || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    const std::filesystem::path p(path);
    for (const auto& part : p)
        if (part == "..") return false;
    return path.find('\0') == std::string::npos;
}
}  // namespace

void TextureCache::init(SDL_Renderer* renderer, std::filesystem::path assetDir) {
    renderer_ = renderer;
    dir_ = std::move(assetDir);
}

void TextureCache::release() {
    for (auto& [path, tex] : cache_)
        if (tex) SDL_DestroyTexture(tex);
    cache_.clear();
    if (dot_) SDL_DestroyTexture(dot_);
    if (white_) SDL_DestroyTexture(white_);
    dot_ = white_ = nullptr;
}

SDL_Texture* TextureCache::get(const std::string& path) {
    if (path.empty()) return nullptr;
    const auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
    SDL_Texture* tex = nullptr;
    if (!dir_.empty() && safeResourcePath(path)) {
        for (const char* ext : {".png", ".jpg", ".bmp", ""}) {
            const std::filesystem::path file = dir_ / (path + ext);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            tex = IMG_LoadTexture(renderer_, file.string().c_str());
            if (!tex) logWarning("texture " + file.string() + " could not be read: " + IMG_GetError());
            break;
        }
    }
    if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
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
            const float dx = (x + 0.5f) / N * 2.0f - 1.0f, dy = (y + 0.5f) / N * 2.0f - 1.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = std::clamp((1.0f - d) * 2.5f, 0.0f, 1.0f);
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
    if (texture != texture_ && !vertices_.empty()) flush();
    texture_ = texture;
    vertices_.insert(vertices_.end(), v, v + count);
    if (stats_) stats_->triangles += count / 3;
}

void Batch::quad(SDL_Texture* texture, const SDL_Vertex q[4]) {
    const SDL_Vertex t[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    add(texture, t, 6);
}

void Batch::flush() {
    if (vertices_.empty()) return;
    SDL_RenderGeometry(renderer_, texture_, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    if (stats_) ++stats_->batches;
    vertices_.clear();
}

// ---- screen capture ------------------------------------------------------------------------------------

bool writePng(Context& ctx, const std::string& path) {
    ctx.batch.flush();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, ctx.width, ctx.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(ctx.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    if (ok) {
        // The picture is opaque whatever blending left in the alpha channel.
        auto* px = static_cast<Uint8*>(s->pixels);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) px[y * s->pitch + x * 4 + 3] = 255;
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    if (!ok) logError("screen capture to " + path + " failed: " + SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace vt::sdl
