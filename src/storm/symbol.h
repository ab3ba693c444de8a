#pragma once
// The symbol a storm may carry and the power record built from its type and upgrade level. Every
// multiplier applies only while the storm's symbol action runs.
#include <cstdint>

enum class SymbolType : int {
    None = 0,
    Earth = 1,
    Shield = 2,
    Wind = 3,
    Fire = 4,
    Lightning = 5,
};

class Symbol {
public:
    // The neutral record: type None, level 0, every field at its default.
    Symbol() : Symbol(SymbolType::None, 0) {}
    // The only way to build one. A type or level of 0 gives the neutral record (keeping the level given);
    // a level outside 1..5 or an unknown type keeps the defaults.
    Symbol(SymbolType type, int upgradeLevel);

    bool isNeutral() const { return Type == SymbolType::None; }

    SymbolType Type = SymbolType::None;
    int UpgradeLevel = 0;
    float MoveSpeed = 1.0f;
    float MoveSpeedOverLand = 1.0f;
    float StormDamage = 1.0f;
    float StormDamageWhileOverLand = 1.0f;
    float DamageResistance = 0.0f;
    float DamageResistanceFromLand = 0.0f;
    float ThrowPower = 0.0f;
    float SlowPercentage = 1.0f;
    float PowerSpeed = 0.0f;
    float PowerLifeTime = 1.0f;  // seconds
    bool PowerDieOnCollision = false;
    float PowerDamageOnce = 0.0f;
    float PowerDamagePerSecond = 0.0f;
    float RotateRate = 1.0f;
    float PowerScale = 0.0f;
};
