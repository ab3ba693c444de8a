// World population, its periodic top-up and the boss. Each routine is empty until the world objects exist.
#include "match/main_manager.h"

void MainManager::InitEnviroment() {}
void MainManager::OnOtherPlayerJoined() {}
void MainManager::OnOtherPlayerLeft() {}

vt::Routine MainManager::checkCloud() { co_return; }
vt::Routine MainManager::checkStuff() { co_return; }
vt::Routine MainManager::checkDrop() { co_return; }
vt::Routine MainManager::checkMyclouds() { co_return; }
vt::Routine MainManager::checkCity() { co_return; }
vt::Routine MainManager::checkMissile() { co_return; }
vt::Routine MainManager::checkBoss() { co_return; }
