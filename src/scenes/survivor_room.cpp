#include "scenes/survivor_room.h"

#include "platform/ui.h"
#include "scenes/ui_build.h"
#include "session/survivor_queue_manager.h"
#include "storm/vorl_update.h"

namespace scenes {
namespace {

using vt::GameObject;
using vt::Vector2;
using namespace ui;

vt::Text& label(GameObject& parent, const std::string& name, const std::string& text, Vector2 position, Vector2 size,
                int fontSize, vt::Color color = WHITE) {
    GameObject& object = uiObject(parent, name, position, size);
    auto& t = object.addComponent<vt::Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    t.raycastTarget = false;
    return t;
}

}  // namespace

void buildSurvivorRoom() {
    GameObject* canvas = vt::engine().findIncludingInactive("/MainCanvas");
    if (!canvas) return;
    // Above the HUD's middle, below the tips banner's slide-in line.
    GameObject& room = uiObject(*canvas, "Panel_survivor", Vector2{0.0f, 110.0f}, Vector2{620.0f, 250.0f});
    // Part of the HUD: the first-play tutorial covers it like the rest.
    if (vt::Transform* tutorial = canvas->transform().find("Panel_tutorial"))
        room.transform().setSiblingIndex(tutorial->siblingIndex());
    auto& ui = room.addComponent<SurvivorQueueUI>();
    const vt::Color gold{1.0f, 0.84f, 0.2f, 1.0f};
    ui.queueTitle = &label(room, "Text_queueTitle", "Survivor", Vector2{0.0f, 132.0f}, Vector2{600.0f, 40.0f}, 34, gold).gameObject();
    ui.titleText = &label(room, "Text_title", "", Vector2{0.0f, 92.0f}, Vector2{600.0f, 44.0f}, 30, gold);
    GameObject& count = uiObject(room, "Panel_count", Vector2{0.0f, 20.0f}, Vector2{600.0f, 84.0f});
    count.addComponent<vt::Image>().color = SHADE;
    ui.statusText = &label(count, "Text_status", "", Vector2{0.0f}, Vector2{600.0f, 84.0f}, 26);
    ui.queueCount = &count;
    ui.queueExplain = &label(room, "Text_queueExplain",
                             "The match starts when enough players have joined; fewer are needed the longer you wait.",
                             Vector2{0.0f, -55.0f}, Vector2{600.0f, 50.0f}, 18)
                           .gameObject();
    GameObject& game = label(room, "Text_gameExplain", "Last storm standing wins. Prizes for the first three places.",
                             Vector2{0.0f, -55.0f}, Vector2{600.0f, 50.0f}, 18)
                           .gameObject();
    game.setActive(false);
    ui.gameExplain = &game;
}

void registerSurvivorTemplates() {
    registerSurvivorQueueTemplate();
    VorlUpdate::survivorMatchStarted = [] {
        const SurvivorQueueManager* q = SurvivorQueueManager::find();
        const vt::NetworkObject* o = q ? q->object() : nullptr;
        return o && o->isValid() && q->CurrentState.get() == GameState::InGame;
    };
}

}  // namespace scenes
