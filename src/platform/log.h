#pragma once
// The engine log: lines go to stderr and to any installed sink (tests capture them).
#include <functional>
#include <string>

namespace vt {

enum class LogLevel { Info, Warning, Error };

void log(const std::string& message);
void logWarning(const std::string& message);
void logError(const std::string& message);

using LogSink = std::function<void(LogLevel, const std::string&)>;
// Replaces the sink; an empty function restores the default. Set quiet to keep stderr silent.
void setLogSink(LogSink sink, bool quiet = false);

}  // namespace vt
