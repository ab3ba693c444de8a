#pragma once
// The game's own backend client connected to a backend on loopback, for tests of game code against a real
// server and its SQLite file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/backend/client.h"
#include "platform/engine.h"
#include "server/backend/test_server.h"

namespace vt::backend::test {

// Connects the game's client to `server`, keeping its files (remembered sign-in, cache) in `folder`.
inline void connectGame(const Server& server, const std::filesystem::path& folder) {
    ClientOptions options;
    options.baseUrl = "http://127.0.0.1:" + std::to_string(server.port);
    options.dataFolder = folder;
    options.connectTimeoutSeconds = 2;
    std::string error;
    ASSERT_TRUE(connect(options, &error)) << error;
}

// Ends the connection and runs what its threads left for the main thread.
inline void disconnectGame() {
    disconnect();
    MainThread::drain();
}

// Frames with a short real pause each, so that answers from the server's threads can arrive.
inline bool runReal(const std::function<bool()>& done, double seconds = 30.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        engine().runFrame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vt::backend::test
