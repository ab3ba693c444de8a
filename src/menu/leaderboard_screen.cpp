#include "menu/leaderboard_screen.h"

#include <memory>

#include "platform/ui.h"

void LeaderboardScreen::Show(std::function<void()> onClosed) {
    onClosed_ = std::move(onClosed);
    gameObject().setActive(true);
    ++generation_;
    startRoutine(load());
}

void LeaderboardScreen::Close() {
    ++generation_;
    gameObject().setActive(false);
    if (auto done = std::exchange(onClosed_, nullptr)) done();
}

bool LeaderboardScreen::isOpen() const { return gameObject().activeInHierarchy(); }

std::string LeaderboardScreen::columnText(const std::vector<vt::LeaderboardEntry>& entries) {
    if (entries.empty()) return EMPTY;
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out += "\n";
        const std::string name = e.displayName.empty() ? e.uid : e.displayName;
        out += std::to_string(e.rank) + ". " + vt::plainRichText(name) + "  " + std::to_string(e.score);
    }
    return out;
}

vt::Routine LeaderboardScreen::load() {
    const int generation = generation_;
    vt::GameServices* services = vt::gameServices();
    std::vector<vt::Task<std::vector<vt::LeaderboardEntry>>> tasks;
    for (size_t i = 0; i < boards.size() && i < columns.size(); ++i) {
        if (vt::Text* column = columns[i].get()) column->text = services ? LOADING : FAILED;
        if (services) tasks.push_back(services->loadTop(boards[i], ROWS));
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        co_await vt::waitUntil([&tasks, i] { return tasks[i].isCompleted(); });
        if (generation != generation_) co_return;
        vt::Text* column = columns[i].get();
        if (!column) continue;
        column->text = tasks[i].isCompletedSuccessfully() ? columnText(tasks[i].result()) : FAILED;
    }
}
