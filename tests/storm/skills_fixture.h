/*
 * The scene of the base fixture is extended with the buttons, panel and components that skills
 * work on, and MainManager is pointed at them. A test picks a runner, spawns a followed storm
 * through one of the helpers, then lets game time pass and looks at bars, coins or recorded
 * sounds.
 */
#pragma once
// The storm fixture with what the skills reach: the mark set and its two buttons, the symbol panel with
// its three bars and the extra-attack button, the follow camera, the HUD's button handler and the
// templates of marks, missiles and attack objects.
#include "match/hud_widgets.h"
#include "match/missile_update.h"
#include "scenes/world_templates.h"
#include "match/main_button_click.h"
#include "storm/camera_follow.h"
#include "storm/extra_attack_button.h"
#include "storm/symact_update.h"
#include "storm/vorl_attack.h"
#include "storm_fixture.h"

class SkillsFixture : public StormFixture {
protected:
    void SetUp() override {
        // The base goes first: the code below looks up /MainCanvas and /Main Camera and needs both
        // to exist.
        StormFixture::SetUp();
        scenes::registerWorldTemplates();
        vt::engine().build([&] {
            auto& e = vt::engine();
            vt::GameObject* canvas = e.find("/MainCanvas");
            clicks_ = &canvas->addComponent<MainButtonClick>();
            vt::GameObject& markSet = e.createObject("MarkSet");
            vt::GameObject& cancel = e.createObject("Button_skill_mark_cancel", canvas);
            vt::GameObject& action = e.createObject("Button_skill_mark_action", canvas);
            cancel.setActive(false);
            action.setActive(false);
            for (const char* name : {"Button_skill_hide", "Button_skill_sprint"}) e.createObject(name, canvas).addComponent<vt::Image>();
            vt::GameObject& panel = e.createObject("Panel_sym", canvas);
            // The bars are made before the extra-attack button, so they are children 0 to 2 of the
            // panel, the numbering bar() depends on.
            for (int i = 0; i < 3; ++i) {
                vt::GameObject& bar = e.createObject("Symact_" + std::to_string(i), &panel);
                vt::GameObject& fill = e.createObject("fill", &bar);
                fill.addComponent<vt::RectTransform>().sizeDelta = vt::Vector2{0.0f, 14.0f};
                e.createObject("Image_fill", &fill).addComponent<vt::Image>();
                e.createObject("Image_icon", &bar).addComponent<vt::Image>();
                // Added last, when the fill and icon below the bar already exist.
                bar.addComponent<SymactUpdate>();
            }
            vt::GameObject& extra = e.createObject("Button_extra_attack", &panel);
            extra.addComponent<vt::Image>();
            vt::GameObject& fill = e.createObject("fill", &extra);
            fill.addComponent<vt::RectTransform>();
            e.createObject("Image_fill", &fill).addComponent<vt::Image>();
            e.createObject("Image_icon", &extra).addComponent<vt::Image>();
            e.createObject("Text", &extra);
            extra.addComponent<vt::Button>();
            extra.addComponent<ExtraAttackButton>();

            vt::GameObject* cam = e.find("/Main Camera");
            cam->addComponent<CameraFollow>();
            // The manager already sits on the camera; its links to the skill objects are filled in
            // here, after those objects have been made.
            MainManager& mm = *cam->getComponent<MainManager>();
            mm.markSet = &markSet;
            mm.preMark = "pre_mark";
            mm.buttonMarkCancel = &cancel;
            mm.buttonMarkAction = &action;
            mm.panelSym = &panel;
        });
    }

    // The local storm with a symbol, followed by the camera.
    VorlUpdate& spawnWithSymbol(SymbolType type, int level, const vt::Vector3& at = vt::Vector3{0.0f}) {
        // The profile is written before the spawn so that the storm starts with the symbol. The
        // levels are reset to ten zeros and type picks the slot, so its value must be below 10;
        // the other symbols stay at level 0.
        UserData& profile = User::loggedIn();
        profile.symbols.assign(10, 0);
        profile.symbols[static_cast<size_t>(type)] = level;
        profile.curSymbol = static_cast<int>(type);
        VorlUpdate& s = spawnLocal(at);
        follow()->MyVorl = &s.gameObject();
        return s;
    }
    VorlUpdate& spawnFollowed(const vt::Vector3& at = vt::Vector3{0.0f}) {
        VorlUpdate& s = spawnLocal(at);
        follow()->MyVorl = &s.gameObject();
        return s;
    }

    CameraFollow* follow() { return vt::engine().mainCamera()->getComponent<CameraFollow>(); }
    MainButtonClick& clicks() { return *clicks_.get(); }
    // i runs from 0 to 2; child 3 is the extra-attack button, which is given no SymactUpdate.
    SymactUpdate* bar(int i) {
        return vt::engine().find("/MainCanvas/Panel_sym")->transform().child(i)->gameObject().getComponent<SymactUpdate>();
    }
    ExtraAttackButton* extraButton() { return vt::engine().findObjectOfType<ExtraAttackButton>(); }
    int coins() { return manager().coinNum(); }
    void setCoins(int c) { manager().setCoinNum(c); }
    std::vector<std::string> sounds() const {
        auto* rec = dynamic_cast<vt::RecordingAudio*>(&vt::audio());
        // An empty list also comes back when the audio in use is not the recording one.
        return rec ? rec->oneShots() : std::vector<std::string>{};
    }
    void clearSounds() {
        if (auto* rec = dynamic_cast<vt::RecordingAudio*>(&vt::audio())) rec->calls.clear();
    }
    // Runs frames until the game time has passed `seconds` more.
    static void runSeconds(float seconds) {
        // The loop stops on the first frame at or past this time, so it can overshoot by part of a
        // frame. Zero seconds run no frame, and the game clock must be advancing or the loop would
        // not end.
        const float until = vt::Time::time() + seconds;
        while (vt::Time::time() < until) vt::engine().runFrames(1);
    }
    static std::vector<uint8_t> payload(const std::function<void(vt::RpcWriter&)>& fill) {
        vt::RpcWriter w;
        fill(w);
        return w.bytes();
    }

    vt::Ref<MainButtonClick> clicks_;
};
