#pragma once
// The templates of the world objects, registered by resource path, and the generated assets.
#include <filesystem>
#include <string>

namespace scenes {

// "pre_coin", "pre_city_block", "pre_city_tree", "pre_stuff", "pre_drop", "pre_mycloud_1".."6",
// "pre_cloud_1".."5", "pre_label_score", "pre_missile", "pre_mark".
void registerWorldTemplates();

// Registers every path of the asset folder's manifest and defines the materials it lists. Lines that
// are not plain relative paths, and material files that do not read as a colour and a texture, are
// skipped with a warning. False when the manifest cannot be read.
bool loadAssets(const std::filesystem::path& assetDir, std::string* error = nullptr);

}  // namespace scenes
