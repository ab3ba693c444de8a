#pragma once
// The tagged diagnostic log. Callers hand it a message and comma-separated tags; it keeps and shows nothing.
#include <string>
#include <vector>

struct FilteredLog {
    static const std::vector<std::string> logFilter;
    static void DebugLogByFilter(const std::string& logString, const std::string& filter);
};
