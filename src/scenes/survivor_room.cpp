/*
 * Adds the survivor waiting room to a match canvas that already exists, and lets the storm code
 * ask whether the survivor match has begun. The room's parts are handed to a SurvivorQueueUI.
 * Without "/MainCanvas" nothing is built.
 */
#include "scenes/survivor_room.h"

#include "platform/ui.h"
#include "scenes/ui_build.h"
#include "session/survivor_queue_manager.h"
#include "storm/vorl_update.h"

namespace scenes {

using vt::GameObject;
using vt::Vector2;
using namespace ui;

void buildSurvivorRoom() {
    GameObject* canvas = vt::engine().findIncludingInactive("/MainCanvas");
    if (!canvas) return;
    // Under the wind panel: its title, 176 above the room's centre, a gap below the panel.
    GameObject& room = uiObject(*canvas, "Panel_survivor", Vector2{0.0f, 360.0f - HUD_TIPS_TOP - 176.0f}, Vector2{560.0f, 250.0f});
    // Part of the HUD: the first-play tutorial covers it like the rest.
    if (vt::Transform* tutorial = canvas->transform().find("Panel_tutorial"))
        room.transform().setSiblingIndex(tutorial->siblingIndex());
    auto& ui = room.addComponent<SurvivorQueueUI>();
    // The title's upper edge is 152 + 48 / 2 = 176 above the room's centre, the figure subtracted
    // in the room's own position; change both together.
    vt::Text& queueTitle = addLabel(room, "Text_queueTitle", "Survivor", Vector2{0.0f, 152.0f}, Vector2{560.0f, 48.0f}, FONT_TITLE, ACCENT);
    addShadow(queueTitle);
    ui.queueTitle = &queueTitle.gameObject();
    ui.titleText = &addLabel(room, "Text_title", "", Vector2{0.0f, 92.0f}, Vector2{560.0f, 44.0f}, FONT_HEADING, ACCENT);
    addShadow(*ui.titleText.get());
    GameObject& count = uiObject(room, "Panel_count", Vector2{0.0f, 20.0f}, Vector2{560.0f, 84.0f});
    addPanelFace(count, HUD_PANEL);
    ui.statusText = &addLabel(count, "Text_status", "", Vector2{0.0f}, Vector2{536.0f, 76.0f}, FONT_BUTTON);
    ui.queueCount = &count;
    // Both texts take the same place, so only one should be active at a time; the game's text
    // starts hidden.
    const auto explain = [&room](const std::string& name, const std::string& text) -> GameObject& {
        vt::Text& line = addLabel(room, name, text, Vector2{0.0f, -56.0f}, Vector2{560.0f, 48.0f}, FONT_BODY);
        line.shrinkToFit = true;
        addShadow(line);
        return line.gameObject();
    };
    ui.queueExplain = &explain("Text_queueExplain", "The match starts when enough players have joined; fewer are needed the longer you wait.");
    GameObject& game = explain("Text_gameExplain", "Last storm standing wins. Prizes for the first three places.");
    game.setActive(false);
    ui.gameExplain = &game;
}

void registerSurvivorTemplates() {
    registerSurvivorQueueTemplate();
    VorlUpdate::survivorMatchStarted = [] {
        // The queue is looked up at each call, since none need exist when this is registered. The
        // answer is false without a queue or a valid network object, and that check comes before
        // CurrentState is read.
        const SurvivorQueueManager* q = SurvivorQueueManager::find();
        const vt::NetworkObject* o = q ? q->object() : nullptr;
        return o && o->isValid() && q->CurrentState.get() == GameState::InGame;
    };
}

}  // namespace scenes
