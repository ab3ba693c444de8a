/*
 * Drives the small animated pieces of the match screen. The rank board glides between a closed and
 * an open size and rewrites its texts from the storm list that the main manager sorts. Floating
 * labels and mark icons run their own lives: a setter arms them, and they then move or wait until
 * they destroy their own object. The player list button decides once, at start, whether it stays
 * in the scene.
 */
#include "match/hud_widgets.h"

#include <algorithm>
#include <cmath>

#include "common/localization_manager.h"
#include "match/main_manager.h"
#include "storm/robot_update.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace {

// Cuts the fraction off instead of rounding, so 74.9 reads "74 mph".
std::string mph(float windSpeed) { return std::to_string(static_cast<long long>(std::trunc(windSpeed))) + " mph"; }

// A row without this child, or a child without a text component, is skipped silently, so a missing
// column does not stop the others.
void setRowText(vt::Transform& row, const char* child, const std::string& text, const vt::Color& color) {
    if (vt::Transform* t = row.find(child))
        if (auto* label = t->gameObject().getComponent<vt::Text>()) {
            label->text = text;
            label->color = color;
        }
}

bool isBot(const vt::GameObject& object) {
    return object.getComponent<RobotUpdate>() != nullptr;
}

}  // namespace

// ---- rank board --------------------------------------------------------------------------------------

void RankUpdate::start() {
    needHideList = false;
    needShowList = false;
    hideSize = {180.0f, 40.0f};
    hidePos = {-120.0f, -30.0f};
    showSize = {180.0f, 168.0f};
    showPos = {-120.0f, -94.0f};
    timeCount = 0.0f;
    mainManager = MainManager::ofMainCamera();
}

// A pending reconnect freezes both the glide and the refresh timer, so the board keeps its last
// size and texts. Without a manager the glide still runs and only refresh gives up.
void RankUpdate::update() {
    MainManager* manager = mainManager.get();
    if (manager && manager->needReConnect) return;
    auto* rect = getComponent<vt::RectTransform>();
    if (rect && (needHideList || needShowList)) {
        // Each frame covers a share of the distance that is left, about 8 percent at 60 frames a
        // second (5 / 60). The clamp keeps a frame longer than 0.2 seconds from shooting past the
        // target.
        const float t = vt::math::clamp(5.0f * vt::Time::deltaTime(), 0.0f, 1.0f);
        // Hiding wins when both flags are set, which happens when the board is pressed again while
        // it shrinks. Only the hide flag is cleared at the end, so the show glide follows by
        // itself.
        const vt::Vector2 size = needHideList ? hideSize : showSize;
        const vt::Vector2 pos = needHideList ? hidePos : showPos;
        rect->sizeDelta += (size - rect->sizeDelta) * t;
        rect->anchoredPosition += (pos - rect->anchoredPosition) * t;
        const vt::Vector2 ds = size - rect->sizeDelta;
        const vt::Vector2 dp = pos - rect->anchoredPosition;
        // The glide slows down as it nears its target, so it counts as finished once size and
        // position are each within about 0.32 units (the squared distance is under 0.1).
        if (glm::dot(ds, ds) < 0.1f && glm::dot(dp, dp) < 0.1f) {
            if (needHideList) {
                needHideList = false;
            } else {
                // The rows appear only after the board has grown to its open size. Until then
                // rank_detail stays inactive, and refresh keeps writing the short line.
                if (vt::Transform* info = transform().find("rank_info")) info->gameObject().setActive(false);
                if (vt::Transform* detail = transform().find("rank_detail")) detail->gameObject().setActive(true);
                needShowList = false;
            }
        }
    }
    timeCount += vt::Time::deltaTime();
    if (timeCount <= 1.0f) return;
    refresh();
    // The excess over one second is dropped, so the gap between two refreshes is one second plus
    // up to a frame.
    timeCount = 0.0f;
}

// With perfectCounts false the image stays faint even for a perfect storm. The row is activated
// last because refresh may have hidden it when fewer storms were listed.
void RankUpdate::fillRow(vt::Transform& row, int place, const VorlUpdate& storm, bool perfectCounts) {
    if (vt::Transform* image = row.find("Image"))
        if (auto* img = image->gameObject().getComponent<vt::Image>())
            img->color.a = perfectCounts && storm.isPerfectStorm ? 0.68f : 0.24f;
    const vt::Color color = storm.myColor.get();
    setRowText(row, "Text_rno", std::to_string(place), color);
    setRowText(row, "Text_rname", storm.displayName.get(), color);
    setRowText(row, "Text_rspeed", mph(storm.windSpeed), color);
    row.gameObject().setActive(true);
}

// Writes only what is visible: the rows while rank_detail is active, otherwise the single line of
// the closed board.
void RankUpdate::refresh() {
    MainManager* manager = mainManager.get();
    if (!manager) return;
    const vt::NetworkRunner* runner = MainManager::ActiveRunner.get();
    vt::Transform* detail = transform().find("rank_detail");
    if (detail && detail->gameObject().activeSelf()) {
        // Must come before the rows are read, because row r shows entry r - 1 and its place is
        // simply that index plus one.
        manager->sortVorlList();
        const int count = static_cast<int>(manager->vorlList.size());
        const int shown = std::min(6, count);
        const bool connected = runner && runner->isConnected();
        for (int r = 1; r <= shown; ++r) {
            vt::Transform* row = detail->find("rank_" + std::to_string(r));
            const vt::GameObject* entry = manager->vorlList[static_cast<size_t>(r - 1)].get();
            const VorlUpdate* storm = VorlUpdate::stormOf(entry);
            if (!row || !storm) continue;  // a missing entry leaves its row as it was
            // Without a connection only bots are written here, and never with the strong image.
            // Any other entry leaves its row untouched.
            if (connected) fillRow(*row, r, *storm, true);
            else if (isBot(*entry)) fillRow(*row, r, *storm, false);
        }
        // With 4 storms this hides rows 5 and 6; with 6 or more it does not run at all.
        for (int r = count + 1; r <= 6; ++r)
            if (vt::Transform* row = detail->find("rank_" + std::to_string(r))) row->gameObject().setActive(false);
        // Without a local storm the own row keeps what it showed last.
        const VorlUpdate* mine = VorlUpdate::stormOf(manager->mineVorl.get());
        if (vt::Transform* row = detail->find("rank_me"); row && mine) {
            // Is 0 when the own storm is not in the list. The call sorts the list again, so
            // entries fetched by index before it may have moved.
            const int place = manager->getMineRank();
            fillRow(*row, place, *mine, true);
        }
        return;
    }
    if (vt::Transform* info = transform().find("rank_info/Text_info"))
        if (auto* label = info->gameObject().getComponent<vt::Text>()) {
            if (runner && runner->isSinglePlayer()) {
                const LocalizationManager* texts = LocalizationManager::instance();
                // Without a localisation service the key itself is shown.
                label->text = texts ? texts->GetLocalizedValue("rank_offline") : "rank_offline";
            } else {
                label->text = std::to_string(manager->getMineRank()) + " / " + std::to_string(manager->vorlList.size());
            }
        }
}

// Only swaps the content and sets a flag; update does the moving. Closing swaps at once, before
// the board shrinks.
void RankUpdate::switchRank() {
    vt::Transform* detail = transform().find("rank_detail");
    vt::Transform* info = transform().find("rank_info");
    if (detail && detail->gameObject().activeSelf()) {
        detail->gameObject().setActive(false);
        if (info) info->gameObject().setActive(true);
        needHideList = true;
    } else {
        needShowList = true;
    }
}

// ---- floating label ------------------------------------------------------------------------------------

void LabelScoreUpdate::setTextColor(const vt::Color& color) {
    textColorBegin = color;
    // The same colour with no opacity, so the blend in update changes only the alpha and never the
    // hue.
    textColorEnd = vt::Color{color.r, color.g, color.b, 0.0f};
    if (auto* text = getComponentInChildren<vt::Text>(true)) text->color = color;
    beginAnim = true;
}

void LabelScoreUpdate::start() {
    // Read before the label moves under the layer, since a new parent can change its world
    // position.
    const vt::Vector3 world = transform().position();
    vt::Vector3 p{0.0f};
    if (const vt::Camera* camera = vt::engine().mainCamera())
        p = vt::worldToScreenPoint(*camera, vt::Vector3{world.x, world.y, world.z + 1.0f});
    // Screen pixels to the layer's canvas units (the window layer fits the canvas to the screen).
    vt::Vector2 toCanvas{1.0f};
    if (vt::GameObject* layer = vt::engine().findIncludingInactive("/MainCanvas/Name_layer")) {
        transform().setParent(&layer->transform(), false);
        if (const auto* rect = layer->getComponent<vt::RectTransform>()) {
            vt::Vector2 lo, hi;
            rect->worldRect(lo, hi);
            // A layer 960 units wide on a screen of 1920 pixels gives 0.5, so pixel 800 becomes
            // unit 400. Without the layer the factor stays 1 and pixels are used as they are.
            toCanvas = (hi - lo) / vt::Vector2{static_cast<float>(vt::Screen::width()), static_cast<float>(vt::Screen::height())};
        }
    }
    screenPosition_ = vt::Vector3{p.x * toCanvas.x, p.y * toCanvas.y, p.z};
    // The rise is added after the conversion, so it is 50 canvas units whatever the resolution.
    newPosition = vt::Vector3{screenPosition_.x, screenPosition_.y + 50.0f, screenPosition_.z};
    if (auto* rect = getComponent<vt::RectTransform>()) {
        // With both anchors in the parent's zero corner, anchoredPosition counts from that corner,
        // just as the converted screen position does.
        rect->anchorMin = rect->anchorMax = vt::Vector2{0.0f};
        rect->anchoredPosition = vt::Vector2{screenPosition_.x, screenPosition_.y};
    }
}

void LabelScoreUpdate::update() {
    if (!beginAnim) return;
    // One fraction drives both the rise and the fade. From full opacity the alpha falls below 0.1
    // after about 2.3 seconds, when the label has covered some 45 of its 50 units and is
    // destroyed.
    const float t = vt::math::clamp(vt::Time::deltaTime(), 0.0f, 1.0f);
    screenPosition_ += (newPosition - screenPosition_) * t;
    if (auto* rect = getComponent<vt::RectTransform>()) rect->anchoredPosition = vt::Vector2{screenPosition_.x, screenPosition_.y};
    auto* text = getComponentInChildren<vt::Text>(true);
    if (!text) return;
    text->color += (textColorEnd - text->color) * t;
    if (text->color.a < 0.1f) vt::engine().destroy(&gameObject());
}

// ---- mark icon and spinner -------------------------------------------------------------------------------

void MarkUpdate::awake() {
    if (auto* renderer = getComponent<vt::Renderer>()) renderer->sortingLayer = "MarkIcon";
    vorlUpdate.reset();
    markSize = MARK_MIN_SIZE;
}

// Scaling by the frame time keeps the turn at 100 degrees a second, a full round in 3.6 seconds,
// at any frame rate.
void MarkUpdate::update() { transform().rotate(vt::Vector3{0.0f, -100.0f * vt::Time::deltaTime(), 0.0f}); }

void MarkUpdate::setMarkSize(float size, VorlUpdate* hu) {
    // Stored before the timer starts, because lifeTimer derives its wait from it.
    markSize = size;
    transform().setLocalScale(vt::Vector3{size});
    vorlUpdate = hu;
    startRoutine(lifeTimer());
}

vt::Routine MarkUpdate::lifeTimer() {
    // Larger marks live longer: the smallest size, 0.04, gives 6.72 seconds.
    co_await vt::waitSeconds(markSize * 168.0f);
    // The storm may have been destroyed during the wait, so the reference is resolved only now. A
    // missing storm or one whose game is over skips the refresh, and the icon simply goes.
    if (VorlUpdate* storm = vorlUpdate.get(); storm && !storm->isGameOver) {
        // Ends the routine without destroying the icon; this timer does not come back to it.
        if (storm->isSkillMarkAction()) co_return;
        storm->skillMarkRefresh();
    }
    vt::engine().destroy(&gameObject());
}

void TempUpdate::update() { transform().rotate(vt::Vector3{0.0f, 0.0f, rotateSpeed * vt::Time::deltaTime()}); }

// ---- player list button -------------------------------------------------------------------------------

void SocialPanelToggle::start() {
    // Where the button is shown, the panel keeps the state the scene gave it.
    if (shownIn(GlobleDeclaration::vorlMode)) return;
    // The panel is closed along with the button, or it could stay open with no button to close it.
    if (vt::GameObject* p = panel.get()) p->setActive(false);
    gameObject().setActive(false);
}

void SocialPanelToggle::toggle() {
    // Reads the panel's own state instead of remembering it, so the next press is right even if
    // something else closed the panel.
    if (vt::GameObject* p = panel.get()) p->setActive(!p->activeSelf());
}
