#pragma once
// The game's window on SDL's offscreen driver with the generated art, for tests that draw real scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/window.h"

namespace vt::testing {

// No frame cap and no sound device; callers change what their test needs.
inline sdl::WindowOptions offscreenWindowOptions() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sdl::WindowOptions o;
    o.videoDriver = "offscreen";
    o.assetDir = std::filesystem::path(VT_BINARY_DIR) / "assets";
    o.maxFps = 0;
    o.audio = false;
    return o;
}

inline void openOffscreenWindow(std::unique_ptr<sdl::Window>& window, const sdl::WindowOptions& o = offscreenWindowOptions()) {
    std::string error;
    window = sdl::Window::open(o, &error);
    ASSERT_TRUE(window) << error;
}

// A frame drawn, saved under build/screenshots/ and read back: RGBA bytes of each pixel, top row first.
struct Capture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * w + x) * 4; }
};

inline Capture captureFrame(sdl::Window& window, const std::string& name) {
    window.frame(1.0f / 60.0f);
    const auto dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(window.capture(path));
    Capture c;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return c;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return c;
    c.w = s->w;
    c.h = s->h;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        c.rgba.insert(c.rgba.end(), row, row + s->w * 4);
    }
    SDL_FreeSurface(s);
    return c;
}

}  // namespace vt::testing
