// The world: every enabled renderer under the main camera, software-projected into triangles and drawn
// back to front in layer order, sorting order, then distance.
#include <algorithm>
#include <cmath>

#include "platform/render.h"
#include "platform/sdl/sdl_context.h"

namespace vt::sdl {

namespace {

// Position, uv and colour travel together so that clipping can cut all three at the same point of
// an edge.
struct ViewVertex {
    Vector3 v;  // view space: camera at the origin looking down +z (left-handed)
    Vector2 uv;
    Color color;
};

// The camera as the draw functions need it, filled in once per frame by drawWorld. The matrices
// place points; focal turns world sizes into pixels for particles and line widths.
struct Projector {
    glm::mat4 view{1.0f}, proj{1.0f};
    float w = 1, h = 1;
    float nearZ = 0.3f, farZ = 1000.0f;
    float focal = 1.0f;  // pixels per unit at distance 1 (perspective) or everywhere (orthographic)
    // Half the view's width and height: per unit of distance for perspective, in plain view units
    // for orthographic.
    float tanX = 1.0f, tanY = 1.0f;
    bool ortho = false;

    // Clip space points up and SDL's y points down, hence 1 - y: at height 720 a y of 0.5 lands at
    // 180. With perspective w is the view distance, so a point in the camera's own plane has no
    // screen position.
    SDL_FPoint toScreen(const Vector3& v) const {
        const Vector4 c = proj * Vector4{v, 1.0f};
        const float iw = 1.0f / c.w;
        return SDL_FPoint{(c.x * iw + 1.0f) * 0.5f * w, (1.0f - c.y * iw) * 0.5f * h};
    }
    // A focal of 600 at z 10 gives 60 pixels per unit. Clamping z keeps the scale finite for
    // points at or behind the camera.
    float pixelsPerUnit(float z) const { return ortho ? focal : focal / std::max(z, nearZ); }
    // Conservative test of a sphere in view space against the view volume.
    bool visible(const Vector3& c, float r) const {
        if (c.z + r < nearZ || c.z - r > farZ) return false;
        if (ortho) return std::abs(c.x) - r <= tanX && std::abs(c.y) - r <= tanY;
        // The view is widest at the sphere's far side. Testing there may keep a sphere that lies
        // just outside, but does not drop one that reaches in.
        const float zr = std::max(c.z + r, nearZ);
        return std::abs(c.x) - r <= zr * tanX && std::abs(c.y) - r <= zr * tanY;
    }
};

SDL_Vertex sdlVertex(SDL_FPoint p, const Color& c, Vector2 uv) { return SDL_Vertex{p, toSdl(c), SDL_FPoint{uv.x, uv.y}}; }

// Used in view space, before the perspective divide, where position, uv and colour all vary
// linearly along an edge.
ViewVertex lerpVertex(const ViewVertex& a, const ViewVertex& b, float t) {
    return ViewVertex{glm::mix(a.v, b.v, t), glm::mix(a.uv, b.uv, t), glm::mix(a.color, b.color, t)};
}

// Clips a convex polygon to the near plane, projects it and adds it as a triangle fan.
void polygon(Context& ctx, const Projector& pj, const ViewVertex* in, int n, SDL_Texture* tex) {
    ViewVertex clipped[64];
    int m = 0;
    const float zn = pj.nearZ + 1e-4f;
    for (int i = 0; i < n && m < 62; ++i) {
        const ViewVertex& a = in[i];
        const ViewVertex& b = in[(i + 1) % n];
        const bool ain = a.v.z >= zn, bin = b.v.z >= zn;
        if (ain) clipped[m++] = a;
        if (ain != bin) clipped[m++] = lerpVertex(a, b, (zn - a.v.z) / (b.v.z - a.v.z));
    }
    if (m < 3) return;
    if (!tex && m <= 8) {
        // Flat shapes (shadows) fill straight into the software target where it can.
        SDL_Vertex flat[8];
        for (int i = 0; i < m; ++i) flat[i] = sdlVertex(pj.toScreen(clipped[i].v), clipped[i].color, clipped[i].uv);
        if (ctx.batch.convex(flat, m)) return;
    }
    if (m == 4) {
        // Quads go whole, so a screen-aligned one (top-down ground, box tops) takes the fast rectangle path.
        SDL_Vertex q[4];
        for (int i = 0; i < 4; ++i) q[i] = sdlVertex(pj.toScreen(clipped[i].v), clipped[i].color, clipped[i].uv);
        ctx.batch.quad(tex, q);
        return;
    }
    SDL_Vertex out[64 * 3];
    int k = 0;
    const SDL_Vertex v0 = sdlVertex(pj.toScreen(clipped[0].v), clipped[0].color, clipped[0].uv);
    SDL_Vertex prev = sdlVertex(pj.toScreen(clipped[1].v), clipped[1].color, clipped[1].uv);
    for (int i = 2; i < m; ++i) {
        const SDL_Vertex cur = sdlVertex(pj.toScreen(clipped[i].v), clipped[i].color, clipped[i].uv);
        out[k++] = v0;
        out[k++] = prev;
        out[k++] = cur;
        prev = cur;
    }
    ctx.batch.add(tex, out, k);
}

Vector3 toView(const glm::mat4& mv, const Vector3& p) { return Vector3{mv * Vector4{p, 1.0f}}; }

// Towards the light: from above and a little behind the camera, so tops are bright and south faces a
// little less, and shadows fall to the north-west.
const Vector3 LIGHT = glm::normalize(Vector3{0.35f, 1.0f, -0.6f});
const Color SHADOW{0.02f, 0.05f, 0.1f, 0.38f};
constexpr float SHADOW_LENGTH = 2.0f;  // times what the light's height gives
// A plot has a kerb this far in from its edge (mesh units) in a darker shade of its colour.
constexpr float KERB = 0.35f;
constexpr float KERB_SHADE = 0.8f;

float shade(const Vector3& worldNormal) { return 0.55f + 0.45f * std::max(0.0f, glm::dot(worldNormal, LIGHT)); }

// Convex hull of points on the ground (x, z), counter-clockwise; returns the number kept at the front.
int groundHull(Vector2* p, int n) {
    std::sort(p, p + n, [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    Vector2 hull[32];
    int k = 0;
    const auto cross = [](const Vector2& o, const Vector2& a, const Vector2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0f) --k;
        hull[k++] = p[i];
    }
    for (int i = n - 2, low = k + 1; i >= 0; --i) {
        while (k >= low && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0f) --k;
        hull[k++] = p[i];
    }
    k = std::max(0, k - 1);
    std::copy(hull, hull + k, p);
    return k;
}

// A flat shape of up to 8 points on the ground (x, z), in one colour.
void fillOnGround(Context& ctx, const Projector& pj, const Vector2* ground, int n, const Color& color) {
    ViewVertex v[8];
    for (int i = 0; i < n; ++i) v[i] = {toView(pj.view, Vector3{ground[i].x, 0.0f, ground[i].y}), {0, 0}, color};
    polygon(ctx, pj, v, n, nullptr);
}

// A box's shadow: its corners above the ground slid along the light down to it, those below left where
// they stand on it, and the hull of them all filled in one translucent colour.
void drawShadow(Context& ctx, const Projector& pj, const MeshRenderer& r) {
    const glm::mat4 model = r.transform().localToWorld();
    const Vector3 s = r.size * 0.5f;
    // Long shadows, as of a low sun, so low buildings throw ones that read.
    const Vector2 slide = Vector2{-LIGHT.x / LIGHT.y, -LIGHT.z / LIGHT.y} * SHADOW_LENGTH;
    Vector2 ground[8];
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner{i & 1 ? s.x : -s.x, i & 2 ? s.y : -s.y, i & 4 ? s.z : -s.z};
        const Vector3 w{model * Vector4{r.center + corner, 1.0f}};
        const float up = std::max(0.0f, w.y);
        ground[i] = Vector2{w.x, w.z} + slide * up;
    }
    const int n = groundHull(ground, 8);
    if (n < 3) return;
    fillOnGround(ctx, pj, ground, n, SHADOW);
}

// The box's plot: its base grown by margin, on the ground.
void drawPlot(Context& ctx, const Projector& pj, const MeshRenderer& r, float margin, const Color& color) {
    const glm::mat4 model = r.transform().localToWorld();
    const Vector3 s = r.size * 0.5f + Vector3{margin, 0.0f, margin};
    Vector2 ground[4];
    for (int i = 0; i < 4; ++i) {
        const Vector3 corner{(i == 1 || i == 2) ? s.x : -s.x, -s.y, i < 2 ? s.z : -s.z};
        const Vector3 w{model * Vector4{r.center + corner, 1.0f}};
        ground[i] = Vector2{w.x, w.z};
    }
    fillOnGround(ctx, pj, ground, 4, color);
}

void drawMesh(Context& ctx, const Projector& pj, const MeshRenderer& r) {
    const glm::mat4 model = r.transform().localToWorld();
    const glm::mat4 mv = pj.view * model;
    SDL_Texture* tex = ctx.textures.get(r.texture);
    const Color col = r.color;
    const Vector3 s = r.size * 0.5f;
    const Vector3 o = r.center;
    switch (r.mesh) {
    case MeshRenderer::Mesh::Quad: {
        const ViewVertex q[4] = {
            {toView(mv, o + Vector3{-s.x, 0, s.z}), {0, 0}, col},
            {toView(mv, o + Vector3{s.x, 0, s.z}), {1, 0}, col},
            {toView(mv, o + Vector3{s.x, 0, -s.z}), {1, 1}, col},
            {toView(mv, o + Vector3{-s.x, 0, -s.z}), {0, 1}, col},
        };
        polygon(ctx, pj, q, 4, tex);
        break;
    }
    case MeshRenderer::Mesh::Disc: {
        if (tex && ctx.textures.isRound(tex)) {
            // The texture is clear outside its circle: its square shows exactly the textured disc.
            const ViewVertex q[4] = {
                {toView(mv, o + Vector3{-s.x, 0, s.z}), {0, 0}, col},
                {toView(mv, o + Vector3{s.x, 0, s.z}), {1, 0}, col},
                {toView(mv, o + Vector3{s.x, 0, -s.z}), {1, 1}, col},
                {toView(mv, o + Vector3{-s.x, 0, -s.z}), {0, 1}, col},
            };
            polygon(ctx, pj, q, 4, tex);
            break;
        }
        constexpr int N = 24;
        ViewVertex d[N];
        for (int i = 0; i < N; ++i) {
            const float a = static_cast<float>(i) / N * 2.0f * math::PI;
            const float cx = std::cos(a), cz = std::sin(a);
            d[i] = {toView(mv, o + Vector3{cx * s.x, 0, cz * s.z}), {0.5f + cx * 0.5f, 0.5f - cz * 0.5f}, col};
        }
        polygon(ctx, pj, d, N, tex);
        break;
    }
    case MeshRenderer::Mesh::Box: {
        // Faces as (normal, two in-plane axes); each drawn only when it faces the camera.
        static const Vector3 normals[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
        const glm::mat3 nm = glm::mat3(model);
        for (const Vector3& n : normals) {
            const Vector3 u = std::abs(n.y) > 0.5f ? Vector3{1, 0, 0} : Vector3{-n.z, 0, n.x};
            const Vector3 v = glm::cross(n, u);
            const Vector3 c = o + n * s;
            const Vector3 hu = u * s, hv = v * s;
            const Vector3 centerView = toView(mv, c);
            const Vector3 normalView = glm::mat3(mv) * n;
            if (!pj.ortho && glm::dot(normalView, centerView) >= 0.0f) continue;
            if (pj.ortho && normalView.z >= 0.0f) continue;
            const Vector3 wn = glm::normalize(nm * n);
            const float k = shade(wn);
            const Color fc{col.r * k, col.g * k, col.b * k, col.a};
            ViewVertex q[4] = {
                {toView(mv, c - hu + hv), {0, 0}, fc},
                {toView(mv, c + hu + hv), {1, 0}, fc},
                {toView(mv, c + hu - hv), {1, 1}, fc},
                {toView(mv, c - hu - hv), {0, 1}, fc},
            };
            SDL_Texture* faceTex = tex;
            // The pictures on boxes are views from above: only a face turned up shows it, the walls
            // take its mean colour.
            if (tex && wn.y < 0.5f) {
                const Color avg = ctx.textures.average(tex);
                for (auto& vv : q) vv.color = vv.color * avg;
                faceTex = nullptr;
            } else if (tex && q[0].v.z > pj.nearZ && q[2].v.z > pj.nearZ) {
                // A face a few pixels across shows none of its texture: its mean colour looks the same
                // and skips the textured path.
                const SDL_FPoint a = pj.toScreen(q[0].v), b = pj.toScreen(q[1].v), d = pj.toScreen(q[2].v);
                const float area = std::abs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y));
                if (area < 48.0f) {
                    const Color avg = ctx.textures.average(tex);
                    for (auto& vv : q) vv.color = vv.color * avg;
                    faceTex = nullptr;
                }
            }
            polygon(ctx, pj, q, 4, faceTex);
        }
        break;
    }
    }
    ++ctx.stats.primitives;
}

void drawParticles(Context& ctx, const Projector& pj, const ParticleSystem& ps, std::vector<Splat>& splats) {
    if (ps.particles().empty()) return;
    const glm::mat4 mv = pj.view * ps.particleToWorld();
    // The software renderer blends particles by hand, from the texture's pixels or the soft dot.
    SDL_Surface* target = ctx.software ? SDL_GetWindowSurface(ctx.window) : nullptr;
    const SDL_Surface* texPixels = target && !ps.texture.empty() ? ctx.textures.pixels(ps.texture, target->format) : nullptr;
    SDL_Texture* tex = target ? nullptr : ctx.textures.get(ps.texture);
    const float sizeScale = ps.sizeToWorld();
    for (const Particle& p : ps.particles()) {
        const Vector3 v = toView(mv, p.position);
        const float half = p.size * 0.5f * sizeScale;
        if (v.z < pj.nearZ || !pj.visible(v, half)) continue;
        const SDL_FPoint c = pj.toScreen(v);
        const float r = half * pj.pixelsPerUnit(v.z);
        if (r < 0.25f) continue;
        Color col = ps.color * p.color;
        if (ps.fadeOut) col.a *= 1.0f - std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        if (col.a <= 0.002f) continue;
        const SDL_Color sc = toSdl(col);
        ++ctx.stats.primitives;
        if (!tex) {
            splats.push_back(Splat{c.x, c.y, r, sc, texPixels, texPixels && ctx.textures.isMask(texPixels)});
            continue;
        }
        const SDL_Vertex q[4] = {
            {{c.x - r, c.y - r}, sc, {0, 0}},
            {{c.x + r, c.y - r}, sc, {1, 0}},
            {{c.x + r, c.y + r}, sc, {1, 1}},
            {{c.x - r, c.y + r}, sc, {0, 1}},
        };
        ctx.batch.quad(tex, q);
    }
    // Without a surface of our own the splats go out now, in order with the textured ones.
    if (!target) {
        drawSplats(ctx, splats);
        splats.clear();
    }
}

void drawLine(Context& ctx, const Projector& pj, const LineRenderer& line) {
    const auto& pts = line.positions();
    const size_t n = pts.size();
    if (n < 2) return;
    const glm::mat4 toWorld = line.useWorldSpace ? glm::mat4{1.0f} : line.transform().localToWorld();
    std::vector<Vector3> world(n);
    std::vector<float> along(n, 0.0f);
    for (size_t i = 0; i < n; ++i) world[i] = Vector3{toWorld * Vector4{pts[i], 1.0f}};
    // Distance walked from the first point, in world units. It makes width, colour and texture
    // advance by length, so unevenly spaced points do not stretch them.
    for (size_t i = 1; i < n; ++i) along[i] = along[i - 1] + glm::distance(world[i - 1], world[i]);
    const float total = along.back();
    SDL_Texture* tex = ctx.textures.get(line.texture);

    struct P {
        SDL_FPoint s;
        float half;
        Color color;
        float t;
        bool ok;
    };
    std::vector<P> sp(n);
    for (size_t i = 0; i < n; ++i) {
        const Vector3 v = toView(pj.view, world[i]);
        // When all points coincide there is no length to divide by, so t follows the index
        // instead; n is at least 2 here.
        const float t = total > 1e-6f ? along[i] / total : static_cast<float>(i) / static_cast<float>(n - 1);
        sp[i].ok = v.z > pj.nearZ;
        sp[i].s = sp[i].ok ? pj.toScreen(v) : SDL_FPoint{0, 0};
        // Half a pixel at the least, so a distant line stays one pixel wide instead of vanishing.
        sp[i].half = std::max(0.5f, line.widthAt(t) * 0.5f * pj.pixelsPerUnit(v.z));
        sp[i].color = line.color * line.colorAt(t);
        sp[i].t = t;
    }
    auto dirOf = [&](size_t a, size_t b) {
        const float dx = sp[b].s.x - sp[a].s.x, dy = sp[b].s.y - sp[a].s.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        // Coincident points have no direction and give zero, which adds nothing to the average
        // below.
        return len > 1e-4f ? Vector2{dx / len, dy / len} : Vector2{0.0f};
    };
    // Per point: the normal of the averaged direction (a mitre, limited so sharp turns stay bounded).
    std::vector<Vector2> normal(n);
    for (size_t i = 0; i < n; ++i) {
        Vector2 d{0.0f};
        if (i > 0) d += dirOf(i - 1, i);
        if (i + 1 < n) d += dirOf(i, i + 1);
        const float len = glm::length(d);
        // A line that doubles straight back averages to zero, so the incoming direction is used.
        d = len > 1e-4f ? d / len : (i > 0 ? dirOf(i - 1, i) : Vector2{1.0f, 0.0f});
        Vector2 nrm{-d.y, d.x};
        if (i > 0 && i + 1 < n) {
            const Vector2 seg = dirOf(i - 1, i);
            const float c = std::abs(glm::dot(nrm, Vector2{-seg.y, seg.x}));
            // At a right-angled turn c is about 0.71, so the normal grows to about 1.41 and the
            // strip keeps its width round the corner. The floor of 0.5 limits the growth to twice
            // the width.
            nrm /= std::max(c, 0.5f);
        }
        normal[i] = nrm;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        // A point not beyond the near plane has no screen position, so both segments that touch it
        // are left out.
        if (!sp[i].ok || !sp[i + 1].ok) continue;
        const P& a = sp[i];
        const P& b = sp[i + 1];
        const Vector2 na = normal[i] * a.half, nb = normal[i + 1] * b.half;
        // Long diagonal segments go in pieces: the software rasteriser walks each triangle's whole
        // bounding box, which for a thin diagonal is mostly empty.
        const float len = std::hypot(b.s.x - a.s.x, b.s.y - a.s.y);
        // A segment of 480 pixels is cut into 10 pieces. Each piece starts at the fraction where
        // the one before ended, so their edges meet without a gap.
        const int pieces = std::clamp(static_cast<int>(len / 48.0f), 1, 64);
        for (int k = 0; k < pieces; ++k) {
            const float u0 = static_cast<float>(k) / pieces, u1 = static_cast<float>(k + 1) / pieces;
            const Vector2 s0 = glm::mix(Vector2{a.s.x, a.s.y}, Vector2{b.s.x, b.s.y}, u0);
            const Vector2 s1 = glm::mix(Vector2{a.s.x, a.s.y}, Vector2{b.s.x, b.s.y}, u1);
            const Vector2 n0 = glm::mix(na, nb, u0), n1 = glm::mix(na, nb, u1);
            const SDL_Color c0 = toSdl(glm::mix(a.color, b.color, u0)), c1 = toSdl(glm::mix(a.color, b.color, u1));
            const float t0 = math::lerp(a.t, b.t, u0), t1 = math::lerp(a.t, b.t, u1);
            const SDL_Vertex q[4] = {
                {{s0.x + n0.x, s0.y + n0.y}, c0, {t0, 0}},
                {{s1.x + n1.x, s1.y + n1.y}, c1, {t1, 0}},
                {{s1.x - n1.x, s1.y - n1.y}, c1, {t1, 1}},
                {{s0.x - n0.x, s0.y - n0.y}, c0, {t0, 1}},
            };
            ctx.batch.quad(tex, q);
        }
        ++ctx.stats.primitives;
    }
    // Round caps: half discs at both ends.
    if (line.numCapVertices > 0) {
        const int segs = std::clamp(line.numCapVertices + 1, 2, 32);
        for (int end = 0; end < 2; ++end) {
            const size_t i = end == 0 ? 0 : n - 1;
            if (!sp[i].ok) continue;
            // d points outward, away from the line. As the angle goes from 0 to pi the rim runs
            // from one side of the strip, through d, to the other side.
            const Vector2 d = end == 0 ? -dirOf(0, 1) : dirOf(n - 2, n - 1);
            const Vector2 nrm{-d.y, d.x};
            const SDL_Color c = toSdl(sp[i].color);
            for (int k = 0; k < segs; ++k) {
                const float a0 = math::PI * k / segs, a1 = math::PI * (k + 1) / segs;
                const Vector2 p0 = (nrm * std::cos(a0) + d * std::sin(a0)) * sp[i].half;
                const Vector2 p1 = (nrm * std::cos(a1) + d * std::sin(a1)) * sp[i].half;
                const SDL_Vertex tri[3] = {
                    {sp[i].s, c, {sp[i].t, 0.5f}},
                    {{sp[i].s.x + p0.x, sp[i].s.y + p0.y}, c, {sp[i].t, 0.0f}},
                    {{sp[i].s.x + p1.x, sp[i].s.y + p1.y}, c, {sp[i].t, 1.0f}},
                };
                ctx.batch.add(tex, tri, 3);
            }
        }
    }
}

// The main camera comes first; if there is none, the first enabled camera found serves.
Camera* activeCamera() {
    if (Camera* c = engine().mainCamera()) return c;
    for (Camera* c : engine().findObjectsOfType<Camera>())
        if (c->enabled()) return c;
    return nullptr;
}

}  // namespace

void drawWorld(Context& ctx) {
    Camera* cam = activeCamera();
    const Color bg = cam ? cam->background : Color{0, 0, 0, 1};
    SDL_SetRenderDrawBlendMode(ctx.renderer, SDL_BLENDMODE_NONE);
    const SDL_Color b = toSdl(bg);
    SDL_SetRenderDrawColor(ctx.renderer, b.r, b.g, b.b, 255);
    SDL_RenderClear(ctx.renderer);
    SDL_SetRenderDrawBlendMode(ctx.renderer, SDL_BLENDMODE_BLEND);
    if (!cam) return;

    Projector pj;
    pj.w = static_cast<float>(ctx.width);
    pj.h = static_cast<float>(ctx.height);
    const float aspect = pj.w / std::max(1.0f, pj.h);
    const CameraMatrices m = cameraMatrices(*cam, aspect);
    pj.view = m.view;
    pj.proj = m.projection;
    pj.nearZ = std::max(cam->nearClip, 1e-4f);
    pj.farZ = cam->farClip;
    pj.ortho = cam->orthographic;
    if (pj.ortho) {
        pj.tanY = cam->orthographicSize;
        pj.tanX = pj.tanY * aspect;
        pj.focal = pj.h * 0.5f / std::max(cam->orthographicSize, 1e-4f);
    } else {
        pj.tanY = std::tan(cam->fieldOfView * math::DEG2RAD * 0.5f);
        pj.tanX = pj.tanY * aspect;
        pj.focal = pj.h * 0.5f / std::max(pj.tanY, 1e-4f);
    }

    struct Item {
        int layer;
        int order;
        float depth;
        Renderer* r;
    };
    std::vector<Item> items;
    for (Renderer* r : engine().findObjectsOfType<Renderer>()) {
        if (!r->enabled()) continue;
        float depth;
        if (auto* ps = dynamic_cast<ParticleSystem*>(r)) {
            if (ps->particles().empty()) continue;
            depth = toView(pj.view, ps->transform().position()).z;
        } else if (dynamic_cast<LineRenderer*>(r)) {
            depth = toView(pj.view, r->transform().position()).z;
        } else {
            const Bounds bb = r->bounds();
            const Vector3 c = toView(pj.view, bb.center);
            if (!pj.visible(c, glm::length(bb.size) * 0.5f)) continue;
            depth = c.z;
        }
        items.push_back({sortingLayerOrder(r->sortingLayer), r->sortingOrder, depth, r});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        if (a.order != b.order) return a.order < b.order;
        return a.depth > b.depth;  // far first
    });
    // Particles of systems drawn one after another are blended in one pass.
    std::vector<Splat> splats;
    auto flushSplats = [&] {
        drawSplats(ctx, splats);
        splats.clear();
    };
    // Shadows lie on the ground: over the last "Earth" item, under everything after it.
    const int earthLayer = sortingLayerOrder("Earth");
    bool shadowsDrawn = false;
    auto drawShadows = [&] {
        shadowsDrawn = true;
        std::vector<const MeshRenderer*> boxes;
        for (const Item& it : items)
            if (auto* mr = dynamic_cast<MeshRenderer*>(it.r); mr && mr->mesh == MeshRenderer::Mesh::Box) boxes.push_back(mr);
        // Every kerb first, so the plots of a city run together with a kerb only round the whole.
        for (const MeshRenderer* mr : boxes)
            if (mr->plot.a > 0.0f) drawPlot(ctx, pj, *mr, mr->plotMargin, Color{Vector3{mr->plot} * KERB_SHADE, mr->plot.a});
        for (const MeshRenderer* mr : boxes)
            if (mr->plot.a > 0.0f) drawPlot(ctx, pj, *mr, std::max(0.0f, mr->plotMargin - KERB), mr->plot);
        for (const MeshRenderer* mr : boxes)
            if (mr->castShadows) drawShadow(ctx, pj, *mr);
    };
    for (const Item& it : items) {
        if (!shadowsDrawn && it.layer > earthLayer) {
            flushSplats();
            drawShadows();
        }
        if (auto* ps = dynamic_cast<ParticleSystem*>(it.r)) {
            drawParticles(ctx, pj, *ps, splats);
            continue;
        }
        flushSplats();
        if (auto* mr = dynamic_cast<MeshRenderer*>(it.r)) drawMesh(ctx, pj, *mr);
        else if (auto* lr = dynamic_cast<LineRenderer*>(it.r)) drawLine(ctx, pj, *lr);
    }
    flushSplats();
    if (!shadowsDrawn) drawShadows();
    ctx.batch.flush();
}

}  // namespace vt::sdl
