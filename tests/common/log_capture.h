#pragma once
// Collects log lines for the life of a test and keeps stderr quiet.
#include <string>
#include <vector>

#include "platform/log.h"

struct LogCapture {
    std::vector<std::pair<vt::LogLevel, std::string>> lines;
    LogCapture() {
        vt::setLogSink([this](vt::LogLevel level, const std::string& line) { lines.emplace_back(level, line); },
                       true);
    }
    ~LogCapture() { vt::setLogSink({}); }
    bool contains(const std::string& part) const {
        for (const auto& [level, line] : lines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
};
