#pragma once
// Small builders for render tests and benchmarks: a camera in the match pose, canvases and widgets.
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace vt::testing {

inline const Color SEA_BLUE{0.10f, 0.36f, 0.66f, 1.0f};

// The follow camera's pose over a point on the ground: 12 up, 4.3 behind, tilted 68 degrees down
// (46 up and straight down for the satellite view).
inline GameObject& makeMatchCamera(Vector3 target, bool satellite = false) {
    GameObject& o = engine().createObject("Main Camera");
    o.setTag("MainCamera");
    auto& cam = o.addComponent<Camera>();
    cam.background = SEA_BLUE;
    cam.fieldOfView = 60.0f;
    o.transform().setPosition(target + Vector3{0.0f, satellite ? 46.0f : 12.0f, -4.3f});
    o.transform().setEulerAngles(Vector3{satellite ? 90.0f : 68.0f, 0.0f, 0.0f});
    return o;
}

inline GameObject& makeCanvas(const std::string& name = "MainCanvas", int order = 0) {
    GameObject& o = engine().createObject(name);
    o.addComponent<RectTransform>();
    o.addComponent<Canvas>().sortingOrder = order;
    return o;
}

// A widget rectangle: anchors (both at `anchor`), pivot, position and size in canvas units.
inline GameObject& makeRect(GameObject& parent, const std::string& name, Vector2 anchor, Vector2 pivot, Vector2 pos,
                            Vector2 size) {
    GameObject& o = engine().createObject(name, &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.pivot = pivot;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return o;
}

inline MeshRenderer& addMesh(GameObject& o, MeshRenderer::Mesh kind, Vector3 size, Color color,
                             const std::string& layer = "Default") {
    auto& m = o.addComponent<MeshRenderer>();
    m.setMesh(kind, size);
    m.color = color;
    m.sortingLayer = layer;
    return m;
}

}  // namespace vt::testing
