#pragma once
// The coin shop of the title menu: symbol tiles, skin tiles, the skin outline row and the owned-symbol
// filter. The sales themselves are routines of MainMenuButtons (shop_symbols.cpp, shop_skins.cpp).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/docs.h"
#include "platform/engine.h"
#include "platform/ui.h"

// One coin sale against the player's public profile: read, the server check (the server's balance wins),
// a write conditional on the revision read, and on a conflict the same again from a fresh read.
struct CoinSale {
    std::string what;  // "Symbol", "Symbol Upgrade", "Skin": the subject of the failure log
    int price = 0;
    // Looks at the server's document (the balance already taken over) and answers the fields to write
    // besides the new balance, or nothing to end the sale (having said why). `again` is true on a read
    // after a conflict.
    std::function<std::optional<std::vector<vt::FieldOp>>(const vt::DocumentSnapshot& server, bool again)> plan;
    // The server took the write.
    std::function<void()> succeeded;
};

namespace shop {

constexpr int SKIN_COUNT = 20;
constexpr int SYMBOL_COUNT = 5;
constexpr int REWARD_SKIN = 8;
constexpr int REWARD_SKIN_LEVELS = 25;  // the symbol levels that unlock the reward skin
constexpr int MAX_SALE_ATTEMPTS = 5;

// A skin array of at least SKIN_COUNT entries: the server's entries first, zeros after; nothing lowered.
std::vector<int64_t> widenSkins(const std::optional<std::vector<int64_t>>& skins);
// The sum of all symbol levels.
int totalUpgrades(const std::vector<int>& symbols);
// The shop's log lines go to the tagged log and the engine log.
void shopLog(const std::string& text);

}  // namespace shop

class SymbolButton : public vt::Component {
public:
    int symbolNum = 0;
    vt::Ref<vt::Image> image;
    vt::Ref<vt::GameObject> coin;
    vt::Ref<vt::Text> purchasedText;
    vt::Ref<vt::GameObject> upgradeButton;
    vt::Ref<vt::Text> upgradePrice;
    vt::Color selectedColor{1.0f, 1.0f, 0.5f, 0.35f};
    vt::Color unlockedColor{1.0f, 1.0f, 1.0f, 0.15f};
    vt::Color disabledColor{1.0f, 1.0f, 1.0f, 0.08f};

    bool unlocked() const;
    int upgrade() const;
    bool selected() const;
    void SymbolClick();
    void UpgradeClick();

protected:
    void awake() override;
    void update() override;
};

// Hides the symbols the player did not own when the panel was made.
class ShowAvailableSymbols : public vt::Component {
public:
    bool earth1 = false, ice2 = false, wind3 = false, fire4 = false, lightning5 = false;
    vt::Ref<vt::GameObject> earth, ice, wind, fire, lightning;

protected:
    void awake() override;
    void onEnable() override;
};

class SkinSelectionMainMenu;

class SkinButton : public vt::Component {
public:
    int skinNum = 0;
    int skinCost = 1000;
    vt::Ref<vt::Text> purchasedText;
    vt::Ref<vt::Text> upgradePrice;
    vt::Ref<SkinSelectionMainMenu> skinMenu;
    bool unlocked = false;

    void SkinClick();

protected:
    void update() override;
};

// The row of skin icons with an outline on the selected one.
class SkinSelectionMainMenu : public vt::Component {
public:
    std::vector<vt::Ref<vt::GameObject>> skinIcons;  // by skin number, each with an Outline
    int skinSelected = 0;

    void SkinSelect(int index);
    void OnSkinSelectButtonPressed(int index);
    vt::Routine UpdateServerCurSkin(int index);

protected:
    void start() override;
    // Each opening of the shop asks the profile what the tiles own (MainMenuButtons::StartupSkinCheck).
    void onEnable() override;

private:
    void setOutline(int index, bool on);
};
