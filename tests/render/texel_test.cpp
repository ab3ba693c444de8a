// Texel addressing of the span filler: a coordinate at or past a texture's far edge stays on its last
// texel, however wide the texture.
#include <gtest/gtest.h>

#include "platform/sdl/texel.h"

namespace {

TEST(Texel, TheFarEdgeAndBeyondStayOnTheLastTexel) {
    for (const int size : {1, 64, 511, 512, 1024, 4096}) {
        SCOPED_TRACE(size);
        const float w = static_cast<float>(size);
        const int last = size * 65536 - 1;
        // A float cannot hold size * 65536 - 1 exactly from 512 on; it rounds up to the edge itself.
        for (const float t : {w * 65536.0f - 1.0f, w * 65536.0f, w * 65536.0f + 70000.0f, 1e12f})
            EXPECT_EQ(vt::sdl::fixedTexel(t, w) >> 16, size - 1) << t;
        EXPECT_LE(vt::sdl::fixedTexel(w * 65536.0f, w), last);
        EXPECT_EQ(vt::sdl::fixedTexel(-5.0f, w), 0);
        EXPECT_EQ(vt::sdl::fixedTexel(0.5f * w * 65536.0f, w) >> 16, size / 2);
    }
}

}  // namespace
