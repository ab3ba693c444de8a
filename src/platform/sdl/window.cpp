/*
 * Runs an SDL window around the engine's frame loop. Opening picks a renderer, loads text and
 * sound, publishes the one current context and hangs two hooks on the engine: UI input in the
 * network-receive phase, drawing in the render phase. Each loop pass then goes in a fixed order:
 * SDL events become vt::Input state, the engine runs a frame that calls those hooks, captures are
 * written, and the picture is shown. The window's state sits in one heap object that the hooks and
 * the current-context pointer refer to, so teardown has to unhook before it frees anything.
 */
#include <SDL_image.h>

#include <chrono>
#include <map>
#include <thread>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/ui_events.h"
#include "platform/ui.h"

namespace vt::sdl {

namespace {
// Points into the open window's Impl. It is set late in Window::open and cleared by the
// destructor; while it is set, a second open fails.
Context* gCurrent = nullptr;

// Works from scancodes, so the key's place on the keyboard counts, not the letter printed on it.
// Letters and 1 to 9 map by offset (SDL_SCANCODE_C is A + 2, giving Key::A + 2), which needs Key
// to list them consecutively in the same order. SDL places 0 after 9, so it has its own case.
// Unmapped keys give Key::None, which the callers drop.
Key keyFor(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Alpha1) + (sc - SDL_SCANCODE_1));
    switch (sc) {
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::Return;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    case SDL_SCANCODE_F1: return Key::F1;
    case SDL_SCANCODE_F2: return Key::F2;
    case SDL_SCANCODE_F3: return Key::F3;
    case SDL_SCANCODE_F4: return Key::F4;
    default: return Key::None;
    }
}

// SDL numbers the middle button before the right one, but here right is 1 and middle is 2, so the
// value can't just be shifted. -1 makes pollEvents ignore the button.
int mouseButtonFor(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

bool headlessDriver(const std::string& name) { return name == "offscreen" || name == "dummy"; }

// An OpenGL renderer that runs on the processor (Mesa's llvmpipe and softpipe, and the like): SDL calls
// it accelerated, but it spreads each frame over every core and costs far more than SDL's own software
// renderer does.
bool drawsOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    const std::string name = info.name;
    // A prefix test, so "opengles2" passes as well as "opengl". Other backends leave here, before
    // any GL function is looked up.
    if (name.rfind("opengl", 0) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL at run time, so this code needs no GL header or link library. The query
    // needs a current GL context, hence the call right after the renderer has been created.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GL_RENDERER = 0x1F01;
    const unsigned char* text = getString ? getString(GL_RENDERER) : nullptr;
    if (!text) return false;
    const std::string gl = reinterpret_cast<const char*>(text);
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader"})
        if (gl.find(soft) != std::string::npos) return true;
    return false;
}
}  // namespace

Context* current() { return gCurrent; }

// Must keep its address while the window lives: gCurrent and the render hook both hold raw
// pointers into it.
struct Window::Impl {
    Context ctx;
    std::vector<int> hooks;
    bool ownsSdl = false;
    // The text-input state last passed to SDL, so that pollEvents starts or stops it only on a
    // change.
    bool textInput = false;
    // Losing focus and being minimized can both be reported for one action; this flag lets the
    // engine hear of the pause once.
    bool paused = false;
    // Touches by finger id; phases advance once per frame.
    std::map<SDL_FingerID, Touch> touches;
    int nextFinger = 0;
    // SDL finger id to the small id the game sees, kept from finger down to finger up.
    std::map<SDL_FingerID, int> fingerIds;
    bool mouseTouch = false;  // the mouse stands in for finger 0 on the touch path
    Vector2 mousePos{0.0f};

    // Example: a 400 x 300 window with an 800 x 600 drawable has a scale of 2, so the window point
    // (100, 50) becomes (200, 600 - 100) = (200, 500). It uses the size stored by the last
    // refreshSize.
    Vector2 toScreen(float wx, float wy) const {
        // Window coordinates to drawable pixels (they differ on high-density screens), then y up.
        int ww = 1, wh = 1;
        SDL_GetWindowSize(ctx.window, &ww, &wh);
        const float sx = static_cast<float>(ctx.width) / static_cast<float>(std::max(1, ww));
        const float sy = static_cast<float>(ctx.height) / static_cast<float>(std::max(1, wh));
        return Vector2{wx * sx, static_cast<float>(ctx.height) - wy * sy};
    }

    // A failed or zero-sized query keeps the previous size, so later divisions and layouts don't
    // see an empty screen. Screen is set in either case.
    void refreshSize() {
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(ctx.renderer, &w, &h) == 0 && w > 0 && h > 0) {
            ctx.width = w;
            ctx.height = h;
        }
        Screen::setSize(ctx.width, ctx.height);
    }

    // The world goes first and the UI over it. The batch has to be flushed before captures are
    // written, or the last geometry would be absent from the file.
    void render() {
        const auto t0 = std::chrono::steady_clock::now();
        ctx.stats = FrameStats{};
        ctx.batch.begin(ctx.renderer, &ctx.stats, ctx.software ? SDL_GetWindowSurface(ctx.window) : nullptr,
                        &ctx.textures);
        ctx.drawing = true;
        drawWorld(ctx);
        drawUi(ctx);
        ctx.batch.flush();
        SDL_RenderFlush(ctx.renderer);  // SDL queues draw calls; running them here keeps drawMs honest
        ctx.drawing = false;
        // From here on captureScreen writes at once instead of queueing, and Window::frame skips
        // its own fallback drawing.
        ctx.drawnThisFrame = true;
        ctx.textures.endFrame();
        for (const auto& path : ctx.pendingCaptures) writePng(ctx, path);
        ctx.pendingCaptures.clear();
        ctx.stats.drawMs = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
};

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<Window> {
        if (error) *error = what;
        logError(what);
        return nullptr;
    };
    if (gCurrent) return fail("a window is already open");
    std::string driver = options.videoDriver;
    // The option wins over the environment variable; when both are empty SDL chooses. The hint
    // only matters if it is set before the video subsystem starts.
    if (driver.empty())
        if (const char* env = SDL_getenv("SDL_VIDEODRIVER")) driver = env;
    if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    // Touches arrive as touches; the UI reads the mouse or the touches itself.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(std::string("SDL video: ") + SDL_GetError());

    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::make_unique<Impl>();
    Impl& im = *w->impl_;
    im.ownsSdl = true;
    Context& ctx = im.ctx;
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    ctx.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(1, options.width), std::max(1, options.height), flags);
    if (!ctx.window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail(std::string("window: ") + SDL_GetError());
    }
    // Asked of SDL after start-up, because SDL may have picked the driver itself and the requested
    // name may be empty.
    const std::string active = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const bool software = options.softwareRenderer || headlessDriver(active);
    // The software renderer draws into the window's own surface; without this SDL would route that
    // surface through a GL texture (llvmpipe when there is no GPU), which costs more than the drawing.
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!software) ctx.renderer = SDL_CreateRenderer(ctx.window, -1, SDL_RENDERER_ACCELERATED);
    if (ctx.renderer && drawsOnTheProcessor(ctx.renderer)) {
        log("no graphics card: drawing with SDL's software renderer");
        SDL_DestroyRenderer(ctx.renderer);
        ctx.renderer = nullptr;
        // Without this SDL would show the software renderer's frames through a GL texture again.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // One fallback for three cases: software was chosen, the accelerated renderer could not be
    // created, or it was rejected for drawing on the processor.
    if (!ctx.renderer) {
        ctx.renderer = SDL_CreateRenderer(ctx.window, -1, SDL_RENDERER_SOFTWARE);
        ctx.software = ctx.renderer != nullptr;
    }
    if (!ctx.renderer) {
        SDL_DestroyWindow(ctx.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail(std::string("renderer: ") + SDL_GetError());
    }
    SDL_SetRenderDrawBlendMode(ctx.renderer, SDL_BLENDMODE_BLEND);
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    ctx.textures.init(ctx.renderer, options.assetDir);
    if (!options.assetDir.empty()) Materials::setAssetFolder(options.assetDir);
    std::string textError;
    if (!ctx.text.init(ctx.renderer, &textError)) {
        SDL_DestroyRenderer(ctx.renderer);
        SDL_DestroyWindow(ctx.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail("text: " + textError);
    }
    // SDL may begin with text input switched on. Stopping it matches textInput's initial false, so
    // pollEvents starts it when a field first wants text.
    SDL_StopTextInput();
    gCurrent = &ctx;
    im.refreshSize();
    // Looks up the current window on each call instead of capturing one, and measures 0 when there
    // is none.
    setTextMeasurer([](const Text& t) {
        Context* c = current();
        return c ? c->text.measure(t.text, t.fontSize, t.richText).x : 0.0f;
    });
    if (options.audio) {
        std::string audioError;
        if (auto device = makeMixerAudio(options.assetDir, &audioError)) installAudio(std::move(device));
        else logWarning("no sound: " + audioError);
    }
    w->installHooks();
    return w;
}

// Order matters: the hooks go first because the render hook holds a raw Impl pointer, then text
// and textures, which were set up on the renderer, then the renderer, and last the window it draws
// into.
Window::~Window() {
    if (!impl_) return;
    Context& ctx = impl_->ctx;
    for (int id : impl_->hooks) engine().removeFrameHook(id);
    setTextMeasurer(nullptr);
    installAudio(makeNullAudio());  // the mixer goes with the window
    ctx.text.release();
    ctx.textures.release();
    if (ctx.renderer) SDL_DestroyRenderer(ctx.renderer);
    if (ctx.window) SDL_DestroyWindow(ctx.window);
    if (gCurrent == &ctx) gCurrent = nullptr;
    Screen::setSize(1280, 720);
    if (impl_->ownsSdl) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// This only adds hooks. Calling it while the earlier pair is still installed would handle input
// and draw twice per frame.
void Window::installHooks() {
    Impl* im = impl_.get();
    im->hooks.push_back(engine().addFrameHook(FramePhase::NetworkReceive, [] { ui::processInput(); }));
    im->hooks.push_back(engine().addFrameHook(FramePhase::Render, [im] { im->render(); }));
}

// Call it before frame(), so the engine sees this frame's input. A quit event doesn't stop the
// loop: the queue is still drained, and false is returned at the end.
bool Window::pollEvents() {
    Impl& im = *impl_;
    bool open = true;
    // Touches that ended last frame are gone; the rest hold still until they move.
    for (auto it = im.touches.begin(); it != im.touches.end();) {
        if (it->second.phase == TouchPhase::Ended || it->second.phase == TouchPhase::Canceled) {
            it = im.touches.erase(it);
        } else {
            it->second.phase = TouchPhase::Stationary;
            it->second.deltaPosition = Vector2{0.0f};
            ++it;
        }
    }
    bool touchChanged = !im.touches.empty();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: open = false; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                if (!im.paused) engine().setPaused(im.paused = true);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
                if (im.paused) engine().setPaused(im.paused = false);
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                im.refreshSize();
            }
            break;
        case SDL_KEYDOWN:
            // SDL repeats key-down events while a key is held. Only the first counts as a press;
            // repeats are dropped, except Backspace, which is released and pressed again each
            // time.
            if (!e.key.repeat) {
                if (Key k = keyFor(e.key.keysym.scancode); k != Key::None) Input::pressKey(k);
            } else if (e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) {
                // Held backspace keeps deleting.
                Input::releaseKey(Key::Backspace);
                Input::pressKey(Key::Backspace);
            }
            break;
        case SDL_KEYUP:
            if (Key k = keyFor(e.key.keysym.scancode); k != Key::None) Input::releaseKey(k);
            break;
        case SDL_TEXTINPUT: Input::typeText(e.text.text); break;
        case SDL_MOUSEMOTION:
            im.mousePos = im.toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            Input::setMousePosition(im.mousePos);
            if (im.mouseTouch) {
                auto& t = im.touches[-1];
                // Deltas add up over all events of one poll: from x = 100, moves to 104 and 110
                // give 4 + 6 = 10. A touch that is still Began keeps that phase, so its start
                // isn't hidden by a move.
                t.deltaPosition += im.mousePos - t.position;
                t.position = im.mousePos;
                if (t.phase == TouchPhase::Stationary) t.phase = TouchPhase::Moved;
                touchChanged = true;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Mouse events that SDL makes up from touches are skipped, since the finger events
            // already carry them.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            im.mousePos = im.toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            Input::setMousePosition(im.mousePos);
            const int b = mouseButtonFor(e.button.button);
            if (b < 0) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (down) Input::pressMouseButton(b);
            else Input::releaseMouseButton(b);
            // On the touch path with no touch screen, the left button is finger 0.
            if (b == 0 && Input::touchPathEnabled()) {
                if (down) {
                    im.mouseTouch = true;
                    im.touches[-1] = Touch{0, im.mousePos, Vector2{0.0f}, TouchPhase::Began};
                } else if (im.mouseTouch) {
                    // Checking mouseTouch keeps a release without a matching press from creating
                    // an empty touch through operator[]. The ended touch stays in the map until
                    // the next poll erases it.
                    im.mouseTouch = false;
                    im.touches[-1].phase = TouchPhase::Ended;
                }
                touchChanged = true;
            }
            break;
        }
        case SDL_MOUSEWHEEL: ui::addWheel(e.wheel.preciseY); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window with y down. On an 800 x 600
            // drawable, (0.25, 0.25) becomes (200, 450).
            const Vector2 p{e.tfinger.x * static_cast<float>(im.ctx.width),
                            (1.0f - e.tfinger.y) * static_cast<float>(im.ctx.height)};
            if (e.type == SDL_FINGERDOWN) {
                const int id = im.fingerIds.count(e.tfinger.fingerId) ? im.fingerIds[e.tfinger.fingerId] : ++im.nextFinger;
                im.fingerIds[e.tfinger.fingerId] = id;
                im.touches[e.tfinger.fingerId] = Touch{id, p, Vector2{0.0f}, TouchPhase::Began};
            } else if (auto it = im.touches.find(e.tfinger.fingerId); it != im.touches.end()) {
                it->second.deltaPosition += p - it->second.position;
                it->second.position = p;
                if (e.type == SDL_FINGERUP) {
                    it->second.phase = TouchPhase::Ended;
                    // Frees the mapping, so the next press gets a new number even if SDL reuses
                    // its finger id.
                    im.fingerIds.erase(e.tfinger.fingerId);
                } else if (it->second.phase != TouchPhase::Began) {
                    it->second.phase = TouchPhase::Moved;
                }
            }
            touchChanged = true;
            break;
        }
        default: break;
        }
    }
    if (touchChanged) {
        std::vector<Touch> list;
        for (const auto& [id, t] : im.touches) list.push_back(t);
        Input::setTouches(std::move(list));
    }
    // Checked on each poll because focus can change during a frame, when the UI handles its input.
    const bool wantText = ui::wantsTextInput();
    if (wantText != im.textInput) {
        im.textInput = wantText;
        if (wantText) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
    return open;
}

// The flags set here steer captureScreen during the engine's frame: until the drawing is done, a
// request is queued.
bool Window::frame(float dt, const std::string& capturePath) {
    Impl& im = *impl_;
    const auto t0 = std::chrono::steady_clock::now();
    im.refreshSize();
    im.ctx.drawnThisFrame = false;
    im.ctx.inFrame = true;
    engine().runFrame(dt);
    im.ctx.inFrame = false;
    if (!im.ctx.drawnThisFrame) im.render();  // the hooks were dropped (Engine::reset): draw all the same
    // Must come before the present, because SDL doesn't keep the back buffer's contents valid
    // after it.
    const bool ok = capturePath.empty() || writePng(im.ctx, capturePath);
    const auto t1 = std::chrono::steady_clock::now();
    SDL_RenderPresent(im.ctx.renderer);
    const auto t2 = std::chrono::steady_clock::now();
    // Set after drawing, since render() resets the stats. With t0 = 0, t1 = 9 and t2 = 12 ms,
    // frameMs is 12 and presentMs is 3.
    im.ctx.stats.frameMs = std::chrono::duration<float, std::milli>(t2 - t0).count();
    im.ctx.stats.presentMs = std::chrono::duration<float, std::milli>(t2 - t1).count();
    return ok;
}

bool Window::capture(const std::string& path) { return writePng(impl_->ctx, path); }

FrameStats Window::lastStats() const { return impl_->ctx.stats; }

Vector2 Window::size() const { return Vector2{static_cast<float>(impl_->ctx.width), static_cast<float>(impl_->ctx.height)}; }

void Window::resize(int width, int height) {
    SDL_SetWindowSize(impl_->ctx.window, std::max(1, width), std::max(1, height));
    // Lets SDL take in the size change without removing events from the queue, so size() is up to
    // date on return and pollEvents still gets them.
    SDL_PumpEvents();
    impl_->refreshSize();
}

bool captureScreen(const std::string& path) {
    Context* ctx = current();
    if (!ctx) return false;
    // Before the drawing, the target doesn't hold this frame's picture yet, so the path waits for
    // render(). True then means queued, not written.
    if (ctx->inFrame && !ctx->drawnThisFrame) {
        ctx->pendingCaptures.push_back(path);
        return true;
    }
    return writePng(*ctx, path);
}

int runWindow(const WindowOptions& options) {
    std::string error;
    auto window = Window::open(options, &error);
    if (!window) return 1;
    if (options.onStart) options.onStart();
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    // 60 fps gives a budget of about 16.7 ms; a cap of 0 or less gives 0, which turns the sleep
    // off.
    const auto budget = options.maxFps > 0 ? std::chrono::duration<double>(1.0 / options.maxFps)
                                           : std::chrono::duration<double>(0.0);
    int status = 0;
    for (int frame = 0;; ++frame) {
        const auto start = clock::now();
        if (!window->pollEvents()) {
            engine().quit();
            break;
        }
        if (options.onFrame && !options.onFrame(frame)) break;
        // A long stall (a debugger, a dragged window) must not turn into a burst of catch-up steps.
        const float dt = options.fixedStep ? 1.0f / 60.0f
                                           : std::min(0.25f, std::chrono::duration<float>(start - last).count());
        last = start;
        // This bool hides the outer time point of the same name for the rest of the body, so the
        // time has to be stored above it. With frames = 3, frame 2 is the last one and the only
        // one given the screenshot path.
        const bool last = options.frames > 0 && frame + 1 >= options.frames;
        if (!window->frame(dt, last ? options.screenshot : std::string{})) status = 1;
        if (last) break;
        if (engine().quitRequested()) break;
        if (budget.count() > 0.0) {
            // Counted from the frame's start, so the work is part of the budget: after 10 ms of
            // work at 60 fps it sleeps about 6.7 ms. A late frame doesn't sleep and carries no
            // debt into the next.
            const auto next = start + std::chrono::duration_cast<clock::duration>(budget);
            if (clock::now() < next) std::this_thread::sleep_until(next);
        }
    }
    return status;
}

}  // namespace vt::sdl
