/*
 * Builds the boot scene: a camera, a loading line, hidden popups for a required update,
 * maintenance and a lost connection, and the objects that run start-up. The popups come before the
 * Fire component, which is handed pointers to them and to the LobbyIdManager on its own object.
 * Clicks go the other way, through Fire::Instance() at the moment of the click.
 * LoadMainMenuWhenReady raises BadConnection, which shows the connection popup without its offline
 * button.
 */
#include "scenes/boot_scene.h"

#include "account/fire.h"
#include "account/load_main_menu_when_ready.h"
#include "platform/ui.h"
#include "scenes/ui_build.h"
#include "session/lobby_id_manager.h"

namespace scenes {
namespace {

using vt::GameObject;
using vt::Vector2;
using namespace ui;

// A hidden full-screen popup: a shade over the boot screen and a centred panel with a title and a message.
GameObject& addPopup(GameObject& canvas, const std::string& name, const std::string& title, const std::string& message) {
    GameObject& popup = addShade(canvas, name);
    GameObject& panel = addPanel(popup, "Panel", Vector2{768.0f, 400.0f});
    addLabel(panel, "Text_title", title, Vector2{0.0f, 128.0f}, Vector2{704.0f, 56.0f}, FONT_TITLE);
    addLabel(panel, "Text_message", message, Vector2{0.0f, 32.0f}, Vector2{704.0f, 120.0f}, FONT_BUTTON, TEXT_DIM);
    // Starts hidden; the button code below still reaches the panel through the popup's transform,
    // and the pointers given to Fire refer to this outer object, so activating it brings up shade
    // and panel together.
    popup.setActive(false);
    return popup;
}

}  // namespace

void buildBootScene(vt::Engine& engine) {
    GameObject& cameraObject = engine.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.addComponent<vt::Camera>().orthographic = true;

    GameObject& canvas = engine.createObject("BootCanvas");
    canvas.addComponent<vt::RectTransform>().sizeDelta = Vector2{1280.0f, 720.0f};
    canvas.addComponent<vt::Canvas>().referenceSize = Vector2{1280.0f, 720.0f};
    addLabel(canvas, "Text_loading", "Loading...", Vector2{0.0f, -296.0f}, Vector2{400.0f, 48.0f}, FONT_HEADING, TEXT_DIM);

    GameObject& update = addPopup(canvas, "Panel_updateRequired", "Update required",
                                  "A new version of Vortane.io is available.\nPlease update to keep playing.");
    GameObject& maintenance = addPopup(canvas, "Panel_downForMaintenance", "Down for maintenance",
                                       "Vortane.io is down for maintenance.\nPlease try again later.");
    GameObject& badConnection = addPopup(canvas, "Panel_badConnection", "No connection",
                                         "The game server cannot be reached.\nCheck your connection and retry.");

    GameObject& fireObject = engine.createObject("Fire");
    auto& fire = fireObject.addComponent<Fire>();
    // Sits on the same object as Fire, so the two share one lifetime.
    auto& lobby = fireObject.addComponent<LobbyIdManager>();
    fire.lobbyIdManager = &lobby;
    fire.UpdateRequiredPopup = &update;
    fire.DownForMaintenancePopup = &maintenance;
    fire.BadConnectionPopup = &badConnection;

    // The buttons reach the live connection object: a second copy of this scene's "Fire" destroys itself.
    const auto live = [](auto fn) {
        // Wraps an action on Fire as a click handler. The instance is fetched on every click and
        // never captured, and with no instance the click does nothing.
        return [fn] {
            if (Fire* f = Fire::Instance()) fn(*f);
        };
    };
    GameObject& updatePanel = update.transform().find("Panel")->gameObject();
    addButton(updatePanel, "Button_update", "Update", Vector2{-128.0f, -120.0f}).onClick.add(live([](Fire& f) { f.GoToDownloadSite(); }));
    addButton(updatePanel, "Button_quit", "Quit", Vector2{128.0f, -120.0f}, BUTTON_SIZE, SECONDARY).onClick.add(live([](Fire& f) { f.CloseApp(); }));

    GameObject& maintenancePanel = maintenance.transform().find("Panel")->gameObject();
    addButton(maintenancePanel, "Button_restart", "Retry", Vector2{-128.0f, -120.0f}).onClick.add(live([](Fire& f) { f.RestartApp(); }));
    addButton(maintenancePanel, "Button_quit", "Quit", Vector2{128.0f, -120.0f}, BUTTON_SIZE, SECONDARY).onClick.add(live([](Fire& f) { f.CloseApp(); }));

    GameObject& badPanel = badConnection.transform().find("Panel")->gameObject();
    addButton(badPanel, "Button_restart", "Retry", Vector2{-240.0f, -120.0f}).onClick.add(live([](Fire& f) { f.RestartApp(); }));
    // Captured by both the offline button and the loader's handler below, so either can run after
    // the popup is gone without holding a dangling pointer.
    vt::Ref<GameObject> badRef(&badConnection);
    // ClosePopUp is told which popup to close, because Fire holds several.
    addButton(badPanel, "Button_close", "Play offline", Vector2{0.0f, -120.0f}, BUTTON_SIZE, SUCCESS).onClick.add(live([badRef](Fire& f) {
        f.ClosePopUp(badRef.get());
    }));
    addButton(badPanel, "Button_quit", "Quit", Vector2{240.0f, -120.0f}, BUTTON_SIZE, SECONDARY).onClick.add(live([](Fire& f) { f.CloseApp(); }));

    GameObject& loaderObject = engine.createObject("LoadMainMenuWhenReady");
    auto& loader = loaderObject.addComponent<LoadMainMenuWhenReady>();
    // After a failed profile read start-up cannot go on from here: the popup offers retry and quit only.
    loader.BadConnection.add([badRef] {
        GameObject* popup = badRef.get();
        if (!popup) return;
        // The button is hidden before the popup is shown, and nothing in this scene's code turns
        // it back on, so the offline choice stays away until the scene is built anew. If the popup
        // was already open, it loses the button on the spot.
        if (vt::Transform* close = popup->transform().find("Panel/Button_close")) close->gameObject().setActive(false);
        popup->setActive(true);
    });
}

void registerBootScene(vt::Engine& engine) {
    // The engine receives a builder to call with itself as the argument; no boot object is created
    // by the registration code here.
    engine.registerScene(BOOT_SCENE_INDEX, BOOT_SCENE_NAME, [](vt::Engine& e) { buildBootScene(e); });
}

void registerTitlePlaceholder(vt::Engine& engine) {
    // The builder is empty, so a title scene made from this registration gets no objects from it.
    // It uses the title scene's index and name, which lets code refer to that scene by either.
    engine.registerScene(TITLE_SCENE_INDEX, TITLE_SCENE_NAME, [](vt::Engine&) {});
}

}  // namespace scenes
