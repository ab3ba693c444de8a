// The match HUD drawn through the offscreen window with every text at its widest: wind 10000 mph,
// names of 16 characters, large counters, each language file. No two drawn texts may overlap, and no
// button's caption touches or leaves its button. And the first-play tutorial that covers the match
// covers the Solo match's own widgets too.
#include <cstdlib>
#include <filesystem>

#include <SDL.h>
#include <SDL_image.h>

#include "app/local_start.h"
#include "match/hud_widgets.h"
#include "match/match_fixture.h"
#include "platform/sdl/window.h"
#include "platform/ui.h"
#include "render/button_labels.h"
#include "scenes/match_extras.h"
#include "scenes/ui_style.h"
#include "render/offscreen_window.h"

namespace {

class HudRenderTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        vt::testing::openOffscreenWindow(window_);
    }
    void TearDown() override {
        window_.reset();
        GameFixture::TearDown();
    }
    void setText(const std::string& path, const std::string& text) {
        vt::GameObject* o = vt::engine().findIncludingInactive(path);
        ASSERT_NE(o, nullptr) << path;
        o->getComponent<vt::Text>()->text = text;
    }
    // Every pair of drawn texts on the match canvas whose letters overlap, and texts that run out of
    // their own rectangle.
    std::vector<std::string> clashes() {
        window_->frame(1.0f / 60.0f);
        struct Box {
            std::string path;
            vt::Vector2 min, max;
        };
        std::vector<Box> boxes;
        std::vector<std::string> out;
        for (vt::Text* t : vt::engine().find("/MainCanvas")->getComponentsInChildren<vt::Text>()) {
            if (!t->gameObject().activeInHierarchy() || t->text.empty()) continue;
            Box b{t->gameObject().path(), {}, {}};
            if (!vt::sdl::drawnTextBox(*t, b.min, b.max)) continue;
            vt::Vector2 lo, hi;
            t->getComponent<vt::RectTransform>()->worldRect(lo, hi);
            if (b.min.x < lo.x - 1.0f || b.max.x > hi.x + 1.0f) out.push_back(b.path + " runs out of its rectangle: \"" + t->text + "\"");
            boxes.push_back(b);
        }
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& a = boxes[i];
                const Box& b = boxes[j];
                if (a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y)
                    out.push_back(a.path + " overlaps " + b.path);
            }
        return out;
    }
    std::unique_ptr<vt::sdl::Window> window_;
};

TEST_F(HudRenderTest, NoTwoTextsOverlapAtTheirWidestInEveryLanguage) {
    const std::string longName(16, 'W');
    for (const char* language : {"English.json", "ChineseSimplified.json", "ChineseTraditional.json", "Japanese.json"}) {
        SCOPED_TRACE(language);
        TearDown();
        SetUp();
        LocalizationManager& texts = makeLocalization(language);
        loadMatch();
        vt::engine().runFrames(2);
        setText("/MainCanvas/Panel_hud/Text_mph", "10000");
        setText("/MainCanvas/Panel_hud/Text_name", longName);
        setText("/MainCanvas/Text_coin/Text_value", "9999999");
        setText("/MainCanvas/Text_score/Text_value", "999999999");
        for (const char* key : {"zlv_td", "zlv_ts", "zlv_cat1", "zlv_cat5", "zlv_ms", "zlv_ps"}) {
            setText("/MainCanvas/Panel_hud/Text_cat", texts.GetLocalizedValue(key));
            for (const auto& clash : clashes()) ADD_FAILURE() << key << ": " << clash;
        }
        // The rank board open, every row at its widest.
        vt::engine().findIncludingInactive("/MainCanvas/Button_rank/rank_info")->setActive(false);
        vt::engine().findIncludingInactive("/MainCanvas/Button_rank/rank_detail")->setActive(true);
        for (const char* row : {"rank_1", "rank_2", "rank_3", "rank_4", "rank_5", "rank_6", "rank_me"}) {
            const std::string base = std::string("/MainCanvas/Button_rank/rank_detail/") + row;
            setText(base + "/Text_rno", "20");
            setText(base + "/Text_rname", longName);
            setText(base + "/Text_rspeed", "10000 mph");
        }
        for (const auto& clash : clashes()) ADD_FAILURE() << "rank board: " << clash;
    }
}

// The HUD's groups keep the grid's edges and a gap between each other, with the rank board closed and
// open; the counters' texts lie on their panel, so they read over land as over sea.
TEST_F(HudRenderTest, HudGroupsKeepTheGridAndClearOfEachOther) {
    using namespace scenes::ui;
    makeLocalization();
    scenes::registerMatchScene(vt::engine());
    ASSERT_TRUE(vt::engine().loadSceneNow(scenes::SOLO_SCENE_NAME));
    vt::engine().runFrames(2);
    struct Group {
        std::string path;
        vt::Vector2 lo, hi;
    };
    std::vector<Group> groups;
    const auto add = [&](const std::string& path) {
        vt::GameObject* o = vt::engine().findIncludingInactive("/MainCanvas/" + path);
        ASSERT_NE(o, nullptr) << path;
        Group g{path, {}, {}};
        o->getComponent<vt::RectTransform>()->worldRect(g.lo, g.hi);
        groups.push_back(g);
    };
    for (const char* path : {"Panel_counters", "Panel_hud", "Panel_tips", "Button_save_speed", "Panel_sym", "Button_skill_satcam",
                             "Button_skill_sprint", "Button_skill_hide", "Button_skill_mark", "Button_skill_mark_cancel",
                             "Button_skill_mark_action", "Panel_chat", "Button_chat", "Button_chat_close", "Panel_social", "Panel_soloTutorial"})
        add(path);
    auto* board = vt::engine().find("/MainCanvas/Button_rank")->getComponent<vt::RectTransform>();
    const RankUpdate& rank = *board->getComponent<RankUpdate>();
    board->sizeDelta = rank.showSize;
    board->anchoredPosition = rank.showPos;
    add("Button_rank");
    for (const Group& g : groups) {
        EXPECT_GE(g.lo.x, HUD_EDGE_X - 0.5f) << g.path;
        EXPECT_LE(g.hi.x, 1280.0f - HUD_EDGE_X + 0.5f) << g.path;
        EXPECT_GE(g.lo.y, HUD_EDGE_Y - 0.5f) << g.path;
        EXPECT_LE(g.hi.y, 720.0f - HUD_EDGE_Y + 0.5f) << g.path;
    }
    // The player list shows only in the online modes, the Solo tutorial only in Solo.
    const auto together = [](const Group& a, const Group& b) {
        return !((a.path == "Panel_social" && b.path == "Panel_soloTutorial") || (a.path == "Panel_soloTutorial" && b.path == "Panel_social"));
    };
    for (size_t i = 0; i < groups.size(); ++i)
        for (size_t j = i + 1; j < groups.size(); ++j) {
            const Group& a = groups[i];
            const Group& b = groups[j];
            const bool apart = a.hi.x + GRID <= b.lo.x + 0.5f || b.hi.x + GRID <= a.lo.x + 0.5f || a.hi.y + GRID <= b.lo.y + 0.5f ||
                               b.hi.y + GRID <= a.lo.y + 0.5f;
            EXPECT_TRUE(apart || !together(a, b)) << a.path << " and " << b.path << " are less than " << GRID << " apart";
        }
    window_->frame(1.0f / 60.0f);
    const Group& counters = groups.front();
    for (const char* path : {"Text_coin", "Text_coin/Text_value", "Text_score", "Text_score/Text_value"}) {
        vt::Vector2 lo, hi;
        ASSERT_TRUE(vt::sdl::drawnTextBox(*vt::engine().find(std::string("/MainCanvas/") + path)->getComponent<vt::Text>(), lo, hi));
        EXPECT_TRUE(lo.x >= counters.lo.x && hi.x <= counters.hi.x && lo.y >= counters.lo.y && hi.y <= counters.hi.y)
            << path << " is not on the counters' panel";
    }
}

// Every button of the three match scenes and of the player list's row, in every language.
TEST_F(HudRenderTest, EveryCaptionStaysInsideItsButtonInEveryLanguage) {
    for (const char* language : {"English.json", "ChineseSimplified.json", "ChineseTraditional.json", "Japanese.json"}) {
        for (const char* scene : {scenes::MATCH_SCENE_NAME, scenes::SOLO_SCENE_NAME, scenes::SURVIVOR_SCENE_NAME}) {
            SCOPED_TRACE(std::string(language) + " " + scene);
            TearDown();
            SetUp();
            LocalizationManager& texts = makeLocalization(language);
            scenes::registerMatchScene(vt::engine());
            ASSERT_TRUE(vt::engine().loadSceneNow(scene));
            vt::engine().runFrames(2);
            vt::GameObject* canvas = vt::engine().find("/MainCanvas");
            ASSERT_EQ(canvas->transform().find("Panel_gameover/Button_exit/Text")->gameObject().getComponent<vt::Text>()->text,
                      texts.GetLocalizedValue("btn_exit"));
            vt::engine().instantiate(scenes::PLAYER_ROW_TEMPLATE)->transform().setParent(&canvas->transform(), false);
            window_->frame(1.0f / 60.0f);
            for (const auto& clash : vt::testing::captionsOutsideTheirButtons(*canvas, scenes::ui::LABEL_PAD_X - 1.0f, 2.0f))
                ADD_FAILURE() << clash;
        }
    }
}

// Pixels of an undimmed magenta in the canvas rectangle [lo, hi] (origin bottom-left) of a picture.
int magentaIn(SDL_Surface* s, vt::Vector2 lo, vt::Vector2 hi) {
    int n = 0;
    for (int y = static_cast<int>(lo.y); y < static_cast<int>(hi.y); ++y)
        for (int x = static_cast<int>(lo.x); x < static_cast<int>(hi.x); ++x) {
            const auto* p = static_cast<const uint8_t*>(s->pixels) + (s->h - 1 - y) * s->pitch + x * 4;
            if (p[0] > 200 && p[2] > 200 && p[1] < 80) ++n;
        }
    return n;
}

// The Solo hints and the save button draw under the shade and the picture card of the first play's
// tutorial: painted magenta, the hints do not show through the card and the button shows dimmed.
TEST_F(HudRenderTest, TheFirstPlayTutorialCoversTheSoloHintsAndTheSaveButton) {
    makeLocalization();
    ASSERT_TRUE(local_start::startSinglePlayerMatch(VorlMode::Solo));
    vt::engine().runFrames(2);
    ASSERT_TRUE(vt::engine().find("/MainCanvas/Panel_tutorial")) << "a first play shows the tutorial";
    const vt::Color MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};
    vt::engine().find(std::string(scenes::SOLO_TUTORIAL) + "/Panel_steps")->getComponent<vt::Image>()->color = MAGENTA;
    vt::GameObject* save = vt::engine().find("/MainCanvas/Button_save_speed");
    save->getComponent<vt::Image>()->color = MAGENTA;
    save->getComponent<vt::Button>()->normalColor = MAGENTA;
    window_->frame(1.0f / 60.0f);
    const std::filesystem::path dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "solo_first_play.png").string();
    ASSERT_TRUE(vt::sdl::captureScreen(path));
    SDL_Surface* loaded = IMG_Load(path.c_str());
    SDL_Surface* shot = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(loaded);
    ASSERT_NE(shot, nullptr);

    const auto rect = [](const std::string& p, vt::Vector2& lo, vt::Vector2& hi) {
        vt::engine().findIncludingInactive(p)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    };
    vt::Vector2 cardLo, cardHi, lo, hi;
    rect("/MainCanvas/Panel_tutorial/Image_tutorial_mac", cardLo, cardHi);
    rect(scenes::SOLO_TUTORIAL, lo, hi);
    EXPECT_EQ(magentaIn(shot, glm::max(lo, cardLo) + 12.0f, glm::min(hi, cardHi) - 12.0f), 0) << "the Solo hints draw over the card";
    rect("/MainCanvas/Button_save_speed", lo, hi);
    EXPECT_EQ(magentaIn(shot, lo + 4.0f, hi - 4.0f), 0) << "the save button draws over the shade";
    SDL_FreeSurface(shot);
}

}  // namespace
