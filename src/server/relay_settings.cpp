#include "server/relay_settings.h"

#include "platform/log.h"

namespace vt {

relay::SettingsProvider relaySettingsFrom(backend::Backend& backend) {
    return [&backend]() -> std::optional<relay::RelaySettings> {
        try {
            const auto config = backend.showConfig();
            relay::RelaySettings settings;
            settings.lobbyId = config.value("lobbyId", "");
            const auto& version = config.at("version");
            if (version.contains("versionNumbers") && version["versionNumbers"].is_array())
                for (const auto& v : version["versionNumbers"])
                    if (v.is_string()) settings.allowedVersions.push_back(v.get<std::string>());
            return settings;
        } catch (const std::exception& e) {
            logWarning(std::string("relay settings unavailable: ") + e.what());
            return std::nullopt;
        }
    };
}

}  // namespace vt
