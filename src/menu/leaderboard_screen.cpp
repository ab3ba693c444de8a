/*
 * Opens and closes the board screen and fills its columns with the top entries of each board. Show
 * starts a load that requests all boards at once and then writes each column as its answer is
 * reached, in board order. Show and Close both raise a shared generation number, and a load that
 * finds it changed after a wait stops without touching the columns.
 */
#include "menu/leaderboard_screen.h"

#include <algorithm>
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
    // The callback is taken out of the member before it runs, so a second Close cannot run it
    // again and a Show made inside it keeps its own callback.
    if (auto done = std::exchange(onClosed_, nullptr)) done();
}

namespace {

// The text has no vertical alignment of its own: its box shrinks to the lines and keeps its top edge.
void showFromTop(vt::Text& column, const std::string& text) {
    column.text = text;
    auto* rect = column.gameObject().getComponent<vt::RectTransform>();
    if (!rect) return;
    // With y 100 and height 200 the top is 200. Three lines at font size 20 give height 75 and y
    // 162.5, so the top is still 200.
    const float top = rect->anchoredPosition.y + rect->sizeDelta.y / 2.0f;
    const float lines = static_cast<float>(std::count(text.begin(), text.end(), '\n') + 1);
    rect->sizeDelta.y = lines * static_cast<float>(column.fontSize) * 1.25f;
    rect->anchoredPosition.y = top - rect->sizeDelta.y / 2.0f;
}

}  // namespace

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
        if (vt::Text* column = columns[i].get()) showFromTop(*column, services ? LOADING : FAILED);
        if (services) tasks.push_back(services->loadTop(boards[i], ROWS));
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        co_await vt::waitUntil([&tasks, i] { return tasks[i].isCompleted(); });
        if (generation != generation_) co_return;
        // The column is looked up again after the wait, since it may have gone meanwhile.
        vt::Text* column = columns[i].get();
        if (!column) continue;
        showFromTop(*column, tasks[i].isCompletedSuccessfully() ? columnText(tasks[i].result()) : FAILED);
    }
}
