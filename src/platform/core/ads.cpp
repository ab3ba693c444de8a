// The desktop stand-in for the advertising kit: a test advert panel drawn above every canvas. A rewarded
// advert that runs its few seconds raises completed and closed; closing it first raises only closed.
#include <cmath>
#include <memory>
#include <utility>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace vt {
namespace {

// Declared ahead of TestAdvert, which holds a pointer to the kit, while DesktopAdverts::ended
// takes a TestAdvert; the two bodies that need both types, update and finish, therefore stand
// below both classes.
class DesktopAdverts;

// The panel's clock; it ends the advert when its time is up.
class TestAdvert : public Component {
public:
    // Empty once the kit is gone (tests swap kits), so a late panel raises nothing.
    std::shared_ptr<DesktopAdverts*> kit;
    bool rewarded = false;
    float remaining = 0.0f;
    Ref<Text> countdown;
    // Ends the advert once; watched is true when the clock ran out and false when the Close button
    // was clicked.
    void finish(bool watched);

protected:
    void update() override;
};

// Builds the panel and raises the kit's events. The panel reaches back through self_, a shared
// cell that holds this kit's address, so the panel never keeps the kit alive.
class DesktopAdverts : public AdvertKit {
public:
    explicit DesktopAdverts(float seconds) : seconds_(seconds), self_(std::make_shared<DesktopAdverts*>(this)) {}
    // Emptying the shared cell tells a panel that outlives the kit that nobody is left to report
    // to; TestAdvert::finish then just destroys itself.
    ~DesktopAdverts() override { *self_ = nullptr; }

    // Both loaded events fire inside this call, so listeners have to be added before it.
    void initialize(const std::string& option) override {
        log("[Adverts] test adverts on this desktop (data processing option \"" + option + "\")");
        rewardedLoaded.invoke();
        interstitialLoaded.invoke();
    }
    void showRewarded() override { show(true); }
    void showInterstitial() override { show(false); }
    void setAppReturnAdverts(bool enabled) override {
        log(std::string("[Adverts] adverts on return to the app ") + (enabled ? "on" : "off") + " (none on this desktop)");
    }

    // The rewarded flag is read before the panel goes. Destruction is deferred to the end of the
    // frame, so advert stays valid in this call even when its own button led here. panel_ is
    // emptied before the events, which lets a handler show the next advert straight away.
    void ended(TestAdvert& advert, bool watched) {
        const bool rewarded = advert.rewarded;
        engine().destroy(&advert.gameObject());
        panel_.reset();
        if (!rewarded) return;
        // Completed comes before closed, so a listener that acts on closed already knows whether
        // the reward was earned.
        if (watched) rewardedCompleted.invoke();
        rewardedClosed.invoke();
    }

private:
    void show(bool rewarded) {
        if (panel_) return;  // one advert at a time
        GameObject& root = engine().createObject("TestAdvert");
        // The panel survives a scene load, so an advert shown just before one still ends and
        // raises its events.
        root.dontDestroyOnLoad();
        root.addComponent<RectTransform>().sizeDelta = Vector2{1280.0f, 720.0f};
        root.addComponent<Canvas>().sortingOrder = 1000;
        root.addComponent<Image>().color = Color{0.05f, 0.05f, 0.08f, 0.97f};
        const auto label = [&](const std::string& name, const std::string& text, float y, int size) -> Text& {
            GameObject& o = engine().createObject(name, &root);
            auto& rect = o.addComponent<RectTransform>();
            rect.anchoredPosition = Vector2{0.0f, y};
            rect.sizeDelta = Vector2{900.0f, 60.0f};
            auto& t = o.addComponent<Text>();
            t.text = text;
            t.fontSize = size;
            // The label lets clicks through to what lies beneath it.
            t.raycastTarget = false;
            return t;
        };
        label("Text_title", "Test advert", 120.0f, 48);
        label("Text_message", rewarded ? "Watch to the end for your reward" : "The game goes on after this", 50.0f, 24);
        // Outside a build the component is awake as soon as it is added; its fields are read from
        // update on, which comes after they are filled in here.
        auto& advert = root.addComponent<TestAdvert>();
        advert.kit = self_;
        advert.rewarded = rewarded;
        advert.remaining = seconds_;
        advert.countdown = &label("Text_countdown", "", -20.0f, 28);
        GameObject& close = engine().createObject("Button_close", &root);
        auto& rect = close.addComponent<RectTransform>();
        rect.anchoredPosition = Vector2{0.0f, -140.0f};
        rect.sizeDelta = Vector2{200.0f, 56.0f};
        close.addComponent<Image>().color = Color{0.45f, 0.45f, 0.5f, 1.0f};
        auto& button = close.addComponent<Button>();
        button.normalColor = Color{0.45f, 0.45f, 0.5f, 1.0f};
        GameObject& caption = engine().createObject("Text", &close);
        caption.addComponent<RectTransform>().sizeDelta = Vector2{200.0f, 56.0f};
        auto& text = caption.addComponent<Text>();
        text.text = "Close";
        text.raycastTarget = false;
        // The click handler holds a Ref and not a bare pointer, so a click after the advert is
        // gone finds nothing and does nothing.
        const Ref<TestAdvert> ref(&advert);
        button.onClick.add([ref] {
            if (TestAdvert* a = ref.get()) a->finish(false);
        });
        panel_ = &root;
    }

    float seconds_;
    std::shared_ptr<DesktopAdverts*> self_;
    Ref<GameObject> panel_;
};

void TestAdvert::update() {
    // Unscaled time keeps the countdown running when the game's time scale is 0.
    remaining -= Time::unscaledDeltaTime();
    if (remaining <= 0.0f) {
        finish(true);
        return;
    }
    // Rounding up shows 2.3 seconds as 3, and 0 never appears because the advert has ended by
    // then.
    if (Text* t = countdown.get()) t->text = "Ends in " + std::to_string(static_cast<int>(std::ceil(remaining))) + " s";
}

void TestAdvert::finish(bool watched) {
    // Taking the kit out first makes a second call harmless: it finds no owner, and destroying an
    // object already marked does nothing.
    const auto owner = std::exchange(kit, nullptr);
    if (owner && *owner) (*owner)->ended(*this, watched);
    else engine().destroy(&gameObject());
}

std::unique_ptr<AdvertKit>& installed() {
    static std::unique_ptr<AdvertKit> kit;
    return kit;
}

}  // namespace

// The desktop kit is built at the first call if none is installed. Installing another kit frees
// the old one, so the returned reference must not be kept across installAdverts; installing null
// makes the next call build a fresh desktop kit.
AdvertKit& adverts() {
    auto& kit = installed();
    if (!kit) kit = makeDesktopAdverts();
    return *kit;
}

void installAdverts(std::unique_ptr<AdvertKit> kit) { installed() = std::move(kit); }

std::unique_ptr<AdvertKit> makeDesktopAdverts(float seconds) { return std::make_unique<DesktopAdverts>(seconds); }

}  // namespace vt
