#pragma once
// The board screen of the title menu: the season's three boards (score, kills, minutes played) with
// their best entries, loaded from the game services when it opens. On the desktop it stands in for the
// platform's own board view.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/game_services.h"

namespace vt {
class Text;
}

class LeaderboardScreen : public vt::Component {
public:
    static constexpr int ROWS = 10;
    static constexpr const char* LOADING = "Loading...";
    static constexpr const char* EMPTY = "No entries yet";
    static constexpr const char* FAILED = "The board could not be loaded";

    // Scene values: one column per board, in the order of `boards`.
    std::vector<std::string> boards;
    std::vector<vt::Ref<vt::Text>> columns;

    // Shows the screen and loads the boards; onClosed runs when the player closes it.
    void Show(std::function<void()> onClosed);
    void Close();
    bool isOpen() const;

    // The lines of one column: rank, name and value per entry, or the empty text.
    static std::string columnText(const std::vector<vt::LeaderboardEntry>& entries);

private:
    vt::Routine load();
    std::function<void()> onClosed_;
    int generation_ = 0;  // a close or a new show drops the answers of an older load
};
