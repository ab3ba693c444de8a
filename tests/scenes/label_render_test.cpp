// What the player reads on the match canvas: name labels over their own storms, and a real tutorial.
#include <set>

#include <SDL.h>
#include <SDL_image.h>

#include "match/match_fixture.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/robot_update.h"

namespace {

// Adds two helpers to the match fixture: one spawns a storm at a chosen world position, the other
// measures where its name label ended up on screen.
class LabelRenderTest : public GameFixture {
protected:
    RobotUpdate& bot(const vt::Vector3& at) {
        vt::GameObject* o = vt::engine().instantiate("pre_vorl_robot");
        EXPECT_NE(o, nullptr);
        o->transform().setPosition(at);
        return *o->getComponent<RobotUpdate>();
    }
    // The label's rectangle centre in screen pixels (the canvas is fitted to the screen).
    static vt::Vector2 labelCentre(const RobotUpdate& storm) {
        const auto* rect = storm.labelName->getComponent<vt::RectTransform>();
        vt::Vector2 lo, hi;
        rect->worldRect(lo, hi);
        return (lo + hi) * 0.5f;
    }
};

TEST_F(LabelRenderTest, EachLabelSitsJustAboveItsOwnStormAndHiddenStormsShowNone) {
    makeLocalization();
    MainManager& manager = loadMatch();
    vt::engine().runFrames(2);
    const vt::Camera* cam = vt::engine().mainCamera();
    ASSERT_NE(cam, nullptr);
    // Positions are taken relative to the camera, so the storms stay in front of it wherever
    // loadMatch leaves it; the other three are offset from this same point.
    const vt::Vector3 centre = cam->transform().position() + vt::Vector3{0.0f, -12.0f, 4.3f};

    RobotUpdate& mine = bot(centre);
    // Set before the next frames run, so the updates in them already find the player's own storm.
    manager.mineVorl = &mine.gameObject();
    RobotUpdate& left = bot(centre + vt::Vector3{-4.0f, 0.0f, 1.0f});
    RobotUpdate& right = bot(centre + vt::Vector3{5.0f, 0.0f, -2.0f});
    RobotUpdate& far = bot(centre + vt::Vector3{60.0f, 0.0f, 0.0f});
    vt::engine().runFrames(3);

    std::vector<vt::Vector2> shown;
    for (RobotUpdate* s : {&mine, &left, &right}) {
        SCOPED_TRACE(s->gameObject().name());
        ASSERT_TRUE(s->labelName);
        EXPECT_TRUE(s->labelName->activeInHierarchy());
        const vt::Vector3 base = vt::worldToScreenPoint(*cam, s->transform().position());
        // The expected anchor lies 0.56 units along world Z from the storm. Projecting both points
        // through the live camera gives the expectation in pixels without fixing any screen
        // position in the test.
        const vt::Vector3 top = vt::worldToScreenPoint(*cam, s->transform().position() + vt::Vector3{0.0f, 0.0f, 0.56f});
        const vt::Vector2 c = labelCentre(*s);
        // Within a few pixels of its anchor point, and above the storm on screen (y up).
        EXPECT_NEAR(c.x, top.x, 8.0f);
        EXPECT_NEAR(c.y, top.y, 8.0f);
        EXPECT_GT(c.y, base.y);
        EXPECT_LT(c.y - base.y, 80.0f);
        shown.push_back(c);
    }
    // No pile-up: the three labels stand apart.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) EXPECT_GT(glm::length(shown[i] - shown[j]), 40.0f);

    // Beyond the view distance the storm and its label are hidden.
    ASSERT_TRUE(far.labelName);
    // This storm stands 60 units to the side of the player's own. activeInHierarchy is also false
    // when a parent is switched off, so hiding either the label or an object above it passes.
    EXPECT_FALSE(far.labelName->activeInHierarchy());
}

TEST_F(LabelRenderTest, TutorialPanelShowsAPictureWithCaptionsAndATapClosesIt) {
    makeLocalization();
    loadMatch();
    vt::GameObject* panel = vt::engine().findIncludingInactive("/MainCanvas/Panel_tutorial");
    ASSERT_NE(panel, nullptr);
    panel->setActive(true);
    for (const char* path : {"/MainCanvas/Panel_tutorial/Image_tutorial", "/MainCanvas/Panel_tutorial/Image_tutorial_mac"}) {
        SCOPED_TRACE(path);
        vt::GameObject* picture = vt::engine().findIncludingInactive(path);
        ASSERT_NE(picture, nullptr);
        const auto* image = picture->getComponent<vt::Image>();
        ASSERT_NE(image, nullptr);
        ASSERT_FALSE(image->sprite.empty());
        const std::string file = std::string(VT_BINARY_DIR) + "/assets/" + image->sprite + ".png";
        SDL_Surface* loaded = IMG_Load(file.c_str());
        ASSERT_NE(loaded, nullptr) << file;
        // RGBA32 fixes the byte order in memory to red, green, blue, alpha whatever the machine's
        // endianness, which the p[0] to p[3] reads below depend on.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(rgba, nullptr);
        // A picture, not a blank card: many colours, and some of them bright (drawings on a dark card).
        std::set<uint32_t> colours;
        int bright = 0;
        for (int y = 0; y < rgba->h; y += 2)
            for (int x = 0; x < rgba->w; x += 2) {
                // Rows are pitch bytes apart, which can be more than w * 4 because of padding, so
                // the row offset must come from pitch.
                const auto* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
                // Keeps the top four bits of red, green and blue, so near shades count as one
                // colour: (0x12, 0x34, 0xFF) becomes 0x13F.
                colours.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
                // Counts nearly opaque pixels only; the sum passes from 451, an average just above
                // 150 per channel.
                if (p[3] > 200 && p[0] + p[1] + p[2] > 450) ++bright;
            }
        const int samples = (rgba->w / 2) * (rgba->h / 2);
        SDL_FreeSurface(rgba);
        EXPECT_GT(colours.size(), 40u);
        // For a 400x300 picture samples is 200 * 150 = 30000, so between 301 and 14999 bright
        // samples pass.
        EXPECT_GT(bright, samples / 100);
        EXPECT_LT(bright, samples / 2);
        int captions = 0;
        for (const auto* text : picture->getComponentsInChildren<vt::Text>(true))
            if (!text->text.empty()) ++captions;
        EXPECT_GE(captions, 4);
    }
    auto* button = panel->getComponent<vt::Button>();
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
