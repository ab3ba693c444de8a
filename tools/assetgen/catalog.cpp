#include "catalog.h"

namespace vt::assetgen {

std::vector<Job> allJobs() {
    std::vector<Job> jobs;
    // Slow jobs first so the parallel loop does not end waiting on one of them.
    addMusic(jobs);
    addTitleArt(jobs);
    addStormSkins(jobs);
    addSoundEffects(jobs);
    addSymbolIcons(jobs);
    addSeaObjects(jobs);
    addTerrainTextures(jobs);
    addWorldTextures(jobs);
    addUiTextures(jobs);
    addMaterials(jobs);
    return jobs;
}

}  // namespace vt::assetgen
