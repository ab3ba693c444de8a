/*
 * Defines the four log tags and a log call that ignores its arguments.
 */
#include "common/filtered_log.h"

const std::vector<std::string> FilteredLog::logFilter = {"getphr", "appc", "user", "multip"};

void FilteredLog::DebugLogByFilter(const std::string& /*logString*/, const std::string& /*filter*/) {}
