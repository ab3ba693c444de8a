#pragma once
// Shared by the preferences file and the device id (defined in prefs.cpp).
#include <filesystem>
#include <string>
#include <string_view>

namespace vt::detail {

// Replaces file with contents so that a reader sees the old file or the new one, never a torn one:
// writes a temp file in the same folder, syncs it, renames it over file and syncs the folder.
// On failure the old file is untouched, the temp file is gone and error says why.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view contents, std::string& error);

}  // namespace vt::detail
