// Materials: a texture path from this same folder and a colour (r, g, b, a in 0..1) that tints it.
// The block materials' colours are also the colour of their break debris.
#include <fstream>
#include <nlohmann/json.hpp>

#include "catalog.h"

namespace vt::assetgen {
namespace {

struct Material {
    const char* path;
    const char* texture;
    float r, g, b, a;
};

constexpr Material MATERIALS[] = {
    {"Materials/mat_city_0", "world/roof_1", 0.62f, 0.66f, 0.74f, 1.0f},   // grey-blue concrete
    {"Materials/mat_city_00", "world/roof_5", 0.84f, 0.78f, 0.66f, 1.0f},  // sandstone, hipped
    {"Materials/mat_city_1", "world/roof_2", 0.86f, 0.36f, 0.28f, 1.0f},   // red tiles
    {"Materials/mat_city_2", "world/roof_5", 0.95f, 0.62f, 0.26f, 1.0f},   // orange tiles, hipped
    {"Materials/mat_city_3", "world/roof_3", 0.40f, 0.62f, 0.92f, 1.0f},   // blue panels
    {"Materials/mat_city_4", "world/roof_4", 0.46f, 0.78f, 0.42f, 1.0f},   // roof garden
    {"Materials/mat_city_5", "world/roof_1", 0.95f, 0.86f, 0.36f, 1.0f},   // yellow
    {"Materials/mattree1", "world/tree", 0.30f, 0.62f, 0.26f, 1.0f},
    {"Materials/mattree2", "world/tree", 0.52f, 0.72f, 0.22f, 1.0f},
    {"Materials/mat_drop_red", "world/drop", 0.95f, 0.22f, 0.22f, 1.0f},
    {"Materials/mat_drop_green", "world/drop", 0.25f, 0.90f, 0.30f, 1.0f},
    {"Materials/mat_drop_blue", "world/drop", 0.25f, 0.45f, 1.0f, 1.0f},
    // The line's start and end colours come from the storm; the material stays white.
    {"Materials/mat_mark_line", "ui/white", 1.0f, 1.0f, 1.0f, 1.0f},
};

}  // namespace

void addMaterials(std::vector<Job>& jobs) {
    for (const Material& m : MATERIALS) {
        jobs.push_back({m.path, ".mat.json", [m](const std::filesystem::path& file) -> std::string {
                            nlohmann::json doc{{"texture", m.texture}, {"color", {m.r, m.g, m.b, m.a}}};
                            std::ofstream out(file, std::ios::binary | std::ios::trunc);
                            out << doc.dump(2) << "\n";
                            out.flush();
                            return out ? std::string() : "cannot write " + file.string();
                        }});
    }
}

}  // namespace vt::assetgen
