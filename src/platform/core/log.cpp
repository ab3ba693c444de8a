#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace vt {
namespace {

// Backend worker threads log too: one lock keeps lines whole and the sink swap safe.
// A sink must not log itself.
std::mutex gMutex;
LogSink gSink;
bool gQuiet = false;

void emit(LogLevel level, const std::string& message) {
    static constexpr const char* PREFIX[] = {"[info] ", "[warning] ", "[error] "};
    std::lock_guard lock(gMutex);
    if (!gQuiet) {
        std::fputs(PREFIX[static_cast<int>(level)], stderr);
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    if (gSink) gSink(level, message);
}

}  // namespace

void log(const std::string& message) { emit(LogLevel::Info, message); }
void logWarning(const std::string& message) { emit(LogLevel::Warning, message); }
void logError(const std::string& message) { emit(LogLevel::Error, message); }

void setLogSink(LogSink sink, bool quiet) {
    std::lock_guard lock(gMutex);
    gSink = std::move(sink);
    // Restoring the default brings stderr back.
    gQuiet = gSink ? quiet : false;
}

}  // namespace vt
