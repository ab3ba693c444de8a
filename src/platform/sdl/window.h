#pragma once
// The game's SDL2 window: it drives the engine's frames with real time, feeds SDL input into vt::Input,
// draws the world and the UI in the engine's render phase, plays sound through SDL_mixer and captures
// the screen. One window per process.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/mathf.h"
#include "platform/ui.h"

namespace vt::sdl {

struct WindowOptions {
    int width = 1280;   // window size; a phone-like portrait window is e.g. 405 x 720
    int height = 720;
    std::string title = "Vortane.io";
    // SDL video driver ("offscreen", "dummy", "x11", ...); empty takes SDL_VIDEODRIVER or SDL's choice.
    // The offscreen and dummy drivers always use the software renderer.
    std::string videoDriver;
    bool softwareRenderer = false;
    bool resizable = true;
    int frames = 0;            // stop after this many frames; 0 runs until the game quits
    std::string screenshot;    // a PNG of the last frame when frames > 0
    std::filesystem::path assetDir;  // textures and sounds by resource path; missing files draw flat
    bool audio = true;         // install the SDL_mixer device (a failure leaves the null device)
    bool fixedStep = false;    // every frame advances exactly 1/60 s (repeatable tests)
    int maxFps = 60;           // frame cap; 0 for none
    std::function<void()> onStart;            // once, after the window, fonts and sound are ready
    std::function<bool(int frame)> onFrame;   // before each frame; false ends the loop
};

// Runs the window until the game quits, the window closes, onFrame says stop or `frames` have run.
// 0 on a clean end, 1 when the window could not be opened or the screenshot not written.
int runWindow(const WindowOptions& options);

// Writes the screen as a PNG. Inside a frame before its drawing, the file is written right after this
// frame is drawn; otherwise at once. False when no window is open or (at once) the file could not be written.
bool captureScreen(const std::string& path);

struct FrameStats {
    int primitives = 0;  // meshes, particles, line segments, widgets and text runs drawn
    int triangles = 0;
    int batches = 0;     // geometry submissions to SDL
    float drawMs = 0.0f;     // the render phase, rasterising included
    float presentMs = 0.0f;  // showing the frame
    float frameMs = 0.0f;    // the whole engine frame with drawing and showing
};

class Window {
public:
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Reads SDL's events into vt::Input; false when the window was asked to close.
    bool pollEvents();
    // One engine frame of dt seconds (drawn in its render phase), then shows it. With a capture path the
    // drawn frame is also written there as a PNG; false when that failed.
    bool frame(float dt, const std::string& capturePath = {});
    // Adds the render and UI-input frame hooks again (after Engine::reset).
    void installHooks();
    bool capture(const std::string& path);
    FrameStats lastStats() const;
    Vector2 size() const;  // drawable size in pixels
    void resize(int width, int height);

    struct Impl;

private:
    Window() = default;
    std::unique_ptr<Impl> impl_;
};

// Where a Text's letters are drawn: its alignment inside its rectangle at the size it is drawn, in
// screen pixels (origin bottom-left). False without a window, a rectangle or any text.
bool drawnTextBox(const Text& text, Vector2& min, Vector2& max);

// Width and height in pixels of a text as the window draws it (colour tags removed when richText).
Vector2 measureText(const std::string& text, int fontSize, bool richText = true);

// The SDL_mixer sound device. Clips are files under assetDir named by resource path plus .wav, .ogg or
// .mp3. Needs SDL's audio subsystem; nullptr (and error) when the device cannot be opened.
std::unique_ptr<AudioDevice> makeMixerAudio(const std::filesystem::path& assetDir, std::string* error = nullptr);

}  // namespace vt::sdl
