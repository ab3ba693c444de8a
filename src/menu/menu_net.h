#pragma once
// The title scene's network start-up on its main camera: frame cap, random seed, the language file, the
// party room name, the restored mode, the one-time coin gift, the check-code renewal and the version
// label. Its statics outlive the scene.
#include <map>
#include <string>

#include "platform/engine.h"

namespace vt {
class InputField;
}

class MenuNet : public vt::Component {
public:
    // The chosen mode as an int (see VorlMode); starts as Live.
    static inline int VorlMode = 1;
    // The party room name last set through SetPartyRoomName.
    static inline std::string PartyRoomName;
    // Match configuration overrides; nothing fills it.
    static inline std::map<std::string, std::string> configDict;
    static MenuNet* instance() { return instance_.get(); }

    static constexpr int PREFS_LAYOUT_VERSION = 134;
    static constexpr int ROOM_NAME_CHARS = 16;
    static constexpr const char* PREF_PARTY_ROOM = "vorl_partyroom";
    static constexpr const char* PREF_GIFT_DUE = "vorl_prefs_huodejb";
    static constexpr const char* PREF_COIN = "vorl_prefs_coin";
    static constexpr const char* PREF_LAYOUT = "vorl_prefs_ver";
    static constexpr const char* PREF_CODE = "vorl_prefs_code";

    bool isConnecting = false;

    void StartMethod();
    // Takes the typed room name: trimmed, cut to 16 characters, shown and stored; blanks are ignored.
    void LockRoomInput(vt::InputField& input);
    static void SetPartyRoomName(const std::string& roomName);
    void resetMenu();
    static std::string OnlineVersion();

    // The first ROOM_NAME_CHARS characters (code points) of a text, after trimming blanks; empty for blanks.
    static std::string CleanRoomName(const std::string& typed);

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    static inline vt::Ref<MenuNet> instance_;
};
