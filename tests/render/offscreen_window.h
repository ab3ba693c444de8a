#pragma once
// The game's window on SDL's offscreen driver with the generated art, for tests that draw real scenes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace vt::testing
