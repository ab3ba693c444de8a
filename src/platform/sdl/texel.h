// Texel addressing shared by the software renderer's span filler and its tests.
#pragma once

#include <algorithm>

namespace vt::sdl {

// A texel coordinate in 16.16 fixed point, kept inside a texture `size` texels wide.
// The last texel is clamped to in whole numbers: a float holds 512 * 65536 - 1 as 512 * 65536, one
// texel past the edge of a texture 512 or more wide.
inline int fixedTexel(float t, float size) {
    const int last = static_cast<int>(size) * 65536 - 1;
    return std::min(static_cast<int>(std::clamp(t, 0.0f, size * 65536.0f)), last);
}

}  // namespace vt::sdl
