/*
 * Builds the power record of a symbol in one step, inside the constructor. The type picks a case,
 * the upgrade level picks a column in that case's rows, and a field with no row keeps its default
 * from the class. Rotate rate and life time are shared by the five types, except that Fire has its
 * own life times. Storm code such as contactLoop then reads the finished fields.
 */
#include "storm/symbol.h"

#include <array>
#include <cstddef>

namespace {

using Row = std::array<float, 5>;

// One entry per upgrade level, read at level - 1: level 3 reads index 2 and gets a rotate rate of
// 2.0.
constexpr Row ROTATE_RATE{1.5f, 1.7f, 2.0f, 2.5f, 3.0f};
constexpr Row LIFE_TIME{9.0f, 10.0f, 11.0f, 13.0f, 15.0f};
constexpr Row LIFE_TIME_FIRE{10.0f, 11.0f, 12.0f, 14.0f, 16.0f};

}  // namespace

Symbol::Symbol(SymbolType type, int upgradeLevel) : Type(type), UpgradeLevel(upgradeLevel) {
    if (type == SymbolType::None || upgradeLevel == 0) {
        Type = SymbolType::None;
        return;
    }
    // Set ahead of the range check, so it holds for Earth at any nonzero level. contactLoop
    // multiplies the land loss by 1 minus this value, which makes the loss zero.
    if (type == SymbolType::Earth) DamageResistanceFromLand = 1.0f;
    const int t = static_cast<int>(type);
    // Keeps i within 0..4; the index operator of std::array does not check its range.
    if (t < 1 || t > 5 || upgradeLevel < 1 || upgradeLevel > 5) return;
    const std::size_t i = static_cast<size_t>(upgradeLevel - 1);

    RotateRate = ROTATE_RATE[i];
    PowerLifeTime = type == SymbolType::Fire ? LIFE_TIME_FIRE[i] : LIFE_TIME[i];

    switch (type) {
        case SymbolType::Earth:
            MoveSpeedOverLand = Row{1.6f, 1.8f, 2.0f, 2.2f, 2.5f}[i];
            StormDamageWhileOverLand = Row{1.1f, 1.2f, 1.6f, 1.7f, 2.2f}[i];
            // Levels 1 and 2 give no resistance; level 5 takes 30% off a lost fight's damage.
            DamageResistance = Row{0.0f, 0.0f, 0.1f, 0.2f, 0.3f}[i];
            PowerDamagePerSecond = Row{0.05f, 0.07f, 0.1f, 0.15f, 0.2f}[i];
            break;
        case SymbolType::Shield:
            MoveSpeed = Row{1.1f, 1.2f, 1.3f, 1.4f, 1.5f}[i];
            DamageResistance = Row{0.7f, 0.75f, 0.8f, 0.85f, 0.9f}[i];
            SlowPercentage = Row{0.6f, 0.5f, 0.4f, 0.3f, 0.15f}[i];
            PowerDamageOnce = Row{0.06f, 0.08f, 0.1f, 0.12f, 0.15f}[i];
            break;
        case SymbolType::Wind:
            MoveSpeed = Row{1.1f, 1.14f, 1.18f, 1.25f, 1.35f}[i];
            ThrowPower = Row{1.2f, 1.6f, 2.2f, 2.6f, 3.5f}[i];
            PowerSpeed = Row{1.0f, 1.2f, 1.4f, 1.6f, 2.0f}[i];
            PowerDamageOnce = Row{0.1f, 0.12f, 0.15f, 0.2f, 0.25f}[i];
            PowerScale = Row{0.8f, 1.1f, 1.4f, 1.7f, 2.0f}[i];
            break;
        case SymbolType::Fire:
            MoveSpeed = Row{0.8f, 0.85f, 0.9f, 0.95f, 1.1f}[i];
            PowerSpeed = Row{1.0f, 1.1f, 1.2f, 1.3f, 1.4f}[i];
            PowerDamagePerSecond = Row{0.0825f, 0.11f, 0.1375f, 0.165f, 0.22f}[i];
            PowerScale = Row{1.0f, 1.1f, 1.2f, 1.35f, 1.5f}[i];
            break;
        case SymbolType::Lightning:
            MoveSpeed = Row{1.1f, 1.2f, 1.3f, 1.4f, 1.6f}[i];
            StormDamage = Row{1.4f, 1.5f, 1.6f, 1.8f, 2.0f}[i];
            DamageResistance = Row{0.0f, 0.0f, 0.0f, 0.2f, 0.3f}[i];
            SlowPercentage = Row{0.9f, 0.9f, 0.85f, 0.8f, 0.7f}[i];
            PowerDamagePerSecond = Row{0.09f, 0.108f, 0.135f, 0.18f, 0.225f}[i];
            break;
        case SymbolType::None:
            break;
    }
}
