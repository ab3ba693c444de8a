#pragma once
// How many distinct colours a coarse grid of a saved screenshot holds: a blank or one-colour screen has
// one or two, a drawn menu many.
#include <cstdint>
#include <set>
#include <string>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace vt::testing {

inline size_t screenColours(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return 0;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    std::set<uint32_t> seen;
    for (int y = 0; y < s->h; y += 8)
        for (int x = 0; x < s->w; x += 8) seen.insert(static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x]);
    SDL_FreeSurface(s);
    return seen.size();
}

}  // namespace vt::testing
