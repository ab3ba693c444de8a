// Shapes of one colour, textured quads or flat polygons, filled row by row straight into the software
// target. SDL's triangle path blends every pixel through its general blitter; the tilted match camera
// turns the ground, the sea and the coast into screen-filling trapezoids that this path draws several
// times faster.
#include <algorithm>
#include <cmath>

#include "platform/sdl/sdl_context.h"
#include "platform/sdl/texel.h"

namespace vt::sdl {

namespace {

// A 3x3 projective map, row-major: (x, y, 1) -> (X, Y, W).
struct Projective {
    double m[9];
};

// The map from the unit square's corners (0,0), (1,0), (1,1), (0,1) to four points, in that order.
Projective squareTo(const double x[4], const double y[4]) {
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dx3 = x[0] - x[1] + x[2] - x[3];
    const double dy1 = y[1] - y[2], dy2 = y[3] - y[2], dy3 = y[0] - y[1] + y[2] - y[3];
    double g = 0.0, h = 0.0;
    const double den = dx1 * dy2 - dx2 * dy1;
    if ((std::abs(dx3) > 1e-9 || std::abs(dy3) > 1e-9) && std::abs(den) > 1e-12) {
        g = (dx3 * dy2 - dx2 * dy3) / den;
        h = (dx1 * dy3 - dx3 * dy1) / den;
    }
    return Projective{{x[1] - x[0] + g * x[1], x[3] - x[0] + h * x[3], x[0], y[1] - y[0] + g * y[1], y[3] - y[0] + h * y[3],
                       y[0], g, h, 1.0}};
}

bool inverse(const Projective& a, Projective& out) {
    const double* m = a.m;
    const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (std::abs(det) < 1e-12) return false;
    const double k = 1.0 / det;
    out = Projective{{c0 * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k, c1 * k,
                      (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k, c2 * k,
                      (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k}};
    return true;
}

Projective times(const Projective& a, const Projective& b) {
    Projective r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
    return r;
}

struct Fill {
    SDL_Surface* target;
    const SDL_Surface* texture;  // window channel order, alpha in the top byte; nullptr for flat colour
    SDL_Color color;
    Uint32 keep;  // destination bits that are not colour
    int rshift, bshift;
};

// Texel coordinates in 16.16 fixed point at (U, V, W), kept inside the texture.
inline void texelAt(float U, float V, float W, float tw, float th, int& tx, int& ty) {
    const float iw = 65536.0f / W;
    tx = fixedTexel(U * iw * tw, tw);
    ty = fixedTexel(V * iw * th, th);
}

// One row from x0 to x1 (exclusive); (U, V, W) at the first pixel's centre and their steps per pixel.
// The exact texel is found every SPAN pixels and followed in a straight line between: the error is far
// below a texel for the quads a frame holds.
template <bool Textured, bool Tinted, bool Blended>
void row(const Fill& f, Uint32* out, int x0, int x1, float U, float V, float W, float dU, float dV, float dW) {
    constexpr int SPAN = 16;
    const Uint32 cr = f.color.r + 1u, cg = f.color.g + 1u, cb = f.color.b + 1u, ca = f.color.a + 1u;
    const Uint32 flat = (Uint32{f.color.r} << f.rshift) | (Uint32{f.color.g} << 8) | (Uint32{f.color.b} << f.bshift);
    const float tw = Textured ? static_cast<float>(f.texture->w) : 1.0f, th = Textured ? static_cast<float>(f.texture->h) : 1.0f;
    const auto* tex = Textured ? static_cast<const Uint8*>(f.texture->pixels) : nullptr;
    const int pitch = Textured ? f.texture->pitch : 0;
    int tx = 0, ty = 0;
    if constexpr (Textured) texelAt(U, V, W, tw, th, tx, ty);
    for (int x = x0; x < x1;) {
        const int n = std::min(SPAN, x1 - x);
        int stepX = 0, stepY = 0;
        if constexpr (Textured) {
            U += dU * static_cast<float>(n);
            V += dV * static_cast<float>(n);
            W += dW * static_cast<float>(n);
            int ex, ey;
            texelAt(U, V, W, tw, th, ex, ey);
            stepX = (ex - tx) / n;
            stepY = (ey - ty) / n;
        }
        for (const int end = x + n; x < end; ++x, tx += stepX, ty += stepY) {
            Uint32 src = flat, a = 256;
            if constexpr (Textured) {
                const Uint32 texel = reinterpret_cast<const Uint32*>(tex + (ty >> 16) * pitch)[tx >> 16];
                a = Blended ? (((texel >> 24) * ca) >> 8) : 256;
                src = texel & 0xffffffu;
                if constexpr (Tinted) {
                    const Uint32 r = (((texel >> f.rshift) & 0xffu) * cr) >> 8, g = (((texel >> 8) & 0xffu) * cg) >> 8;
                    const Uint32 b = (((texel >> f.bshift) & 0xffu) * cb) >> 8;
                    src = (r << f.rshift) | (g << 8) | (b << f.bshift);
                }
            } else if constexpr (Blended) {
                a = ca - 1u;
            }
            // The bits beyond the colour are the target's alpha (or unused): an opaque pixel sets them.
            if constexpr (Blended) {
                if (a == 0) continue;
                if (a >= 255) {
                    out[x] = f.keep | src;
                    continue;
                }
                const Uint32 p = out[x];
                const Uint32 rb = (((src & 0xff00ffu) * a + (p & 0xff00ffu) * (256 - a)) >> 8) & 0xff00ffu;
                const Uint32 g = (((src & 0x00ff00u) * a + (p & 0x00ff00u) * (256 - a)) >> 8) & 0x00ff00u;
                out[x] = (p & f.keep) | rb | g;
            } else {
                out[x] = f.keep | src;
            }
        }
    }
}

using RowFn = void (*)(const Fill&, Uint32*, int, int, float, float, float, float, float, float);

RowFn pickRow(bool textured, bool tinted, bool blended) {
    if (!textured) return blended ? row<false, false, true> : row<false, false, false>;
    if (tinted) return blended ? row<true, true, true> : row<true, true, false>;
    return blended ? row<true, false, true> : row<true, false, false>;
}

}  // namespace

bool canFill(const SDL_Surface* target, const SDL_Surface* texture) {
    const SDL_PixelFormat* f = target->format;
    const bool packed = f->BytesPerPixel == 4 && f->Gshift == 8 &&
                        ((f->Rshift == 16 && f->Bshift == 0) || (f->Rshift == 0 && f->Bshift == 16));
    return packed && !SDL_MUSTLOCK(target) && (!texture || texture->format->Rshift == f->Rshift);
}

void fillConvex(SDL_Surface* target, const SDL_Rect& clip, const SDL_Vertex* q, int n, const SDL_Surface* texture,
                bool opaqueTexture) {
    const SDL_PixelFormat* f = target->format;
    if (n < 3 || n > 8 || (texture && n != 4)) return;
    double sx[8], sy[8], u[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        sx[i] = q[i].position.x;
        sy[i] = q[i].position.y;
        if (i < 4) u[i] = q[i].tex_coord.x, v[i] = q[i].tex_coord.y;
    }
    // Screen to texture: screen -> unit square -> texture corners.
    Projective m{{0, 0, 0, 0, 0, 0, 0, 0, 1}};
    if (texture) {
        Projective toSquare;
        if (!inverse(squareTo(sx, sy), toSquare)) return;  // no area: nothing to draw
        m = times(squareTo(u, v), toSquare);
    }

    const SDL_Color c = q[0].color;
    const bool tinted = c.r != 255 || c.g != 255 || c.b != 255;
    const bool blended = c.a != 255 || (texture && !opaqueTexture);
    if (c.a == 0) return;
    const Fill fill{target, texture, c, ~(f->Rmask | f->Gmask | f->Bmask), f->Rshift, f->Bshift};
    const RowFn rowFn = pickRow(texture != nullptr, tinted, blended);

    double top = sy[0], bottom = sy[0];
    for (int i = 1; i < n; ++i) {
        top = std::min(top, sy[i]);
        bottom = std::max(bottom, sy[i]);
    }
    // Clamped in floating point first: a corner close to the near plane may lie far off the screen.
    const auto within = [](double v, int lo, int hi) { return static_cast<int>(std::clamp(v, double(lo), double(hi))); };
    const int y0 = within(std::ceil(top - 0.5), clip.y, clip.y + clip.h);
    const int y1 = within(std::ceil(bottom - 0.5), clip.y, clip.y + clip.h);
    double slope[8];
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        slope[i] = sy[j] != sy[i] ? (sx[j] - sx[i]) / (sy[j] - sy[i]) : 0.0;
    }
    auto* base = static_cast<Uint8*>(target->pixels);
    for (int y = y0; y < y1; ++y) {
        // Pixel centres inside the convex shape: the span between its edges at this row.
        const double yc = y + 0.5;
        double left = 1e30, right = -1e30;
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            if ((sy[i] <= yc && yc < sy[j]) || (sy[j] <= yc && yc < sy[i])) {
                const double x = sx[i] + (yc - sy[i]) * slope[i];
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right) continue;
        const int x0 = within(std::ceil(left - 0.5), clip.x, clip.x + clip.w);
        const int x1 = within(std::ceil(right - 0.5), clip.x, clip.x + clip.w);
        if (x0 >= x1) continue;
        const double xc = x0 + 0.5;
        const float U = static_cast<float>(m.m[0] * xc + m.m[1] * yc + m.m[2]);
        const float V = static_cast<float>(m.m[3] * xc + m.m[4] * yc + m.m[5]);
        const float W = static_cast<float>(m.m[6] * xc + m.m[7] * yc + m.m[8]);
        rowFn(fill, reinterpret_cast<Uint32*>(base + y * target->pitch), x0, x1, U, V, W, static_cast<float>(m.m[0]),
              static_cast<float>(m.m[3]), static_cast<float>(m.m[6]));
    }
}

}  // namespace vt::sdl
