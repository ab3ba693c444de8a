#pragma once
// Display components of the ground and the sea. Neither changes anything the game reads: they only
// switch renderers on and off and pick the sea's frame.
#include <string>
#include <vector>

#include "platform/engine.h"

// On a ground copy: hides its look (the drawn land and shores under one child) while the copy lies on
// top of an earlier one, so the same land is drawn once and its see-through shores keep their strength.
class GroundLook : public vt::Component {
public:
    vt::Ref<vt::GameObject> look;
    std::vector<vt::Ref<vt::GameObject>> earlier;  // copies that stand in for this one where they coincide

protected:
    void lateUpdate() override;
};

// The sea: a grid of tiles kept under the main camera in whole tiles, so the waves stay put on the map
// while the view moves. Tiles wholly inside a land area are switched off, and every tile shows the
// frames of the moving sea in turn.
class SeaSurface : public vt::Component {
public:
    std::vector<vt::Ref<vt::GameObject>> grounds;  // their direct children tagged "TAG_LAND" are the land
    float tileSize = 16.0f;
    int columns = 9, rows = 6;
    float aheadZ = 4.0f;  // the grid's middle lies this far north of the camera, where the view looks
    std::string framePrefix = "world/sea_";
    int frames = 8;
    float framesPerSecond = 4.0f;

protected:
    void lateUpdate() override;

private:
    int shownFrame_ = -1;
};
