#pragma once
// The list of everything the generator writes. Each job writes one file and answers an error text
// (empty when it worked), so one bad job never hides behind the others.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vt::assetgen {

struct Job {
    std::string path;       // resource path without extension, as the game asks for it ("vor_8")
    std::string extension;  // ".png", ".wav" or ".mat.json"
    std::function<std::string(const std::filesystem::path& file)> write;
};

void addStormSkins(std::vector<Job>& jobs);
void addSymbolIcons(std::vector<Job>& jobs);
void addSeaObjects(std::vector<Job>& jobs);
void addWorldTextures(std::vector<Job>& jobs);
void addTerrainTextures(std::vector<Job>& jobs);
void addUiTextures(std::vector<Job>& jobs);
void addTitleArt(std::vector<Job>& jobs);
void addMaterials(std::vector<Job>& jobs);
void addSoundEffects(std::vector<Job>& jobs);
void addMusic(std::vector<Job>& jobs);

std::vector<Job> allJobs();

}  // namespace vt::assetgen
