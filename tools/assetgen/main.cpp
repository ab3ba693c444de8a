// vt-assetgen: writes every texture, material and sound of the game into one folder, plus manifest.txt
// listing each resource path written. Same input, same bytes: all randomness comes from fixed seeds.
#include <SDL.h>
#include <SDL_image.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "catalog.h"
#include "image.h"

namespace fs = std::filesystem;
using namespace vt::assetgen;

namespace {

// Workers share one counter and take jobs until it passes the end, so a slow job holds up only its
// own thread. A failed job adds an error and the rest still run. The thread count must be at least
// 1, which main ensures: with 0 no job would run and the empty list would read as success.
std::vector<std::string> runJobs(const std::vector<Job>& jobs, const fs::path& out, unsigned threads) {
    std::vector<std::string> errors;
    std::mutex errorsLock;
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic post-increment hands each index to exactly one worker, so no two threads
        // write the same job.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            std::string error;
            try {
                error = jobs[i].write(out / (jobs[i].path + jobs[i].extension));
            } catch (const std::exception& e) {
                // An exception that left a thread function would end the whole process, so it
                // becomes an ordinary error for this job.
                error = e.what();
            }
            if (!error.empty()) {
                std::lock_guard<std::mutex> lock(errorsLock);
                errors.push_back(jobs[i].path + ": " + error);
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    // Jobs fail in whatever order the threads reach them; sorting gives the same report for the
    // same failures.
    std::sort(errors.begin(), errors.end());
    return errors;
}

// All PNGs of the manifest side by side on a checkerboard, for looking at them in one go.
std::string writeContactSheet(const std::vector<Job>& jobs, const fs::path& out, const fs::path& sheetFile) {
    const int cell = 128, columns = 10;
    std::vector<const Job*> pngs;
    for (const auto& job : jobs)
        if (job.extension == ".png") pngs.push_back(&job);
    // Rounds up so a part-filled last row still gets space: 23 PNGs need (23 + 9) / 10 = 3 rows.
    int rows = static_cast<int>((pngs.size() + columns - 1) / columns);
    Image sheet(cell * columns, cell * rows);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x)
            sheet.at(x, y) = ((x / 16 + y / 16) % 2) ? rgb(0.42f, 0.45f, 0.5f) : rgb(0.3f, 0.33f, 0.38f);
    for (size_t i = 0; i < pngs.size(); ++i) {
        // The pixels come back from disk, so the jobs must have finished writing before this
        // function is called.
        fs::path file = out / (pngs[i]->path + ".png");
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        if (!loaded) return "cannot read " + file.string() + ": " + IMG_GetError();
        // RGBA32 fixes the byte order as R, G, B, A on any platform, which the byte indexing below
        // relies on whatever format the PNG had.
        SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (!s) return std::string("cannot convert: ") + SDL_GetError();
        int ox = static_cast<int>(i % columns) * cell, oy = static_cast<int>(i / columns) * cell;
        for (int y = 0; y < cell; ++y) {
            for (int x = 0; x < cell; ++x) {
                // Nearest-pixel scaling that stretches any size to the square cell. Multiplying
                // before dividing keeps the precision: for a 256 pixel wide image, x = 127 reads
                // column 254, still inside.
                int sx = x * s->w / cell, sy = y * s->h / cell;
                // Rows are stepped by pitch, since a surface row can be longer than its width
                // times 4 bytes.
                const auto* p = static_cast<const uint8_t*>(s->pixels) + sy * s->pitch + sx * 4;
                Rgba c{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
                sheet.at(ox + x, oy + y) = over(c, sheet.at(ox + x, oy + y));
            }
        }
        SDL_FreeSurface(s);
    }
    return savePng(sheet, sheetFile);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates the game's textures, materials and sounds"};
    std::string outDir;
    std::string sheet;
    // hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 1.
    // The cap of 8 applies to the default only; --jobs accepts up to 64.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    app.add_option("--out", outDir, "folder to write into")->required();
    app.add_option("--sheet", sheet, "also write a contact sheet PNG of every texture");
    app.add_option("--jobs", threads, "worker threads")->check(CLI::Range(1u, 64u));
    CLI11_PARSE(app, argc, argv);

    const fs::path out(outDir);
    const fs::path manifest = out / "manifest.txt";
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::cerr << "vt-assetgen: cannot create " << out << ": " << ec.message() << "\n";
        return 1;
    }
    // A run that fails must not leave the previous manifest behind as a sign of success.
    fs::remove(manifest, ec);

    std::vector<Job> jobs = allJobs();
    std::set<std::string> seen;
    for (const auto& job : jobs) {
        // Paths are compared without extension, as the manifest lists them. Checking before any
        // job starts keeps two workers from writing the same file.
        if (!seen.insert(job.path).second) {
            std::cerr << "vt-assetgen: resource path listed twice: " << job.path << "\n";
            return 1;
        }
        // Folders are made here on one thread, so the jobs only have to open their files.
        fs::create_directories((out / job.path).parent_path(), ec);
        if (ec) {
            std::cerr << "vt-assetgen: cannot create folder for " << job.path << ": " << ec.message() << "\n";
            return 1;
        }
    }

    std::vector<std::string> errors = runJobs(jobs, out, threads);
    if (!errors.empty()) {
        for (const auto& e : errors) std::cerr << "vt-assetgen: " << e << "\n";
        return 1;
    }

    std::vector<std::string> paths;
    for (const auto& job : jobs) paths.push_back(job.path);
    std::sort(paths.begin(), paths.end());
    // The list is written beside its final place and then renamed, so manifest.txt never appears
    // half written.
    const fs::path temp = out / "manifest.txt.tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        for (const auto& p : paths) file << p << "\n";
        // Flushing brings a late write error, such as a full disk, into the stream state while it
        // can still be checked; the destructor would swallow it.
        file.flush();
        if (!file) {
            std::cerr << "vt-assetgen: cannot write " << temp << "\n";
            return 1;
        }
    }
    fs::rename(temp, manifest, ec);
    if (ec) {
        std::cerr << "vt-assetgen: cannot write " << manifest << ": " << ec.message() << "\n";
        return 1;
    }

    if (!sheet.empty()) {
        std::string error = writeContactSheet(jobs, out, sheet);
        if (!error.empty()) {
            std::cerr << "vt-assetgen: " << error << "\n";
            return 1;
        }
    }
    std::cout << "vt-assetgen: wrote " << paths.size() << " resources into " << out.string() << "\n";
    return 0;
}
