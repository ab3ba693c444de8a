#pragma once
// The one look of every scene: a small palette, a type scale, spacing and the sprites that give buttons
// and panels their shape. docs/VISUAL_LANGUAGE.md shows them; every scene builder takes its values from
// here, so a new panel matches the old ones.
#include "platform/mathf.h"

namespace scenes::ui {

// ---- palette ----------------------------------------------------------------------------------------

inline const vt::Color INK{0.035f, 0.05f, 0.09f, 1.0f};       // behind everything; text on light faces
inline const vt::Color PANEL{0.08f, 0.10f, 0.16f, 1.0f};      // opaque panels: what they cover never shows
inline const vt::Color HUD_PANEL{0.04f, 0.07f, 0.12f, 0.72f};  // the match's panels, over sea and land alike
inline const vt::Color SHADE{0.0f, 0.0f, 0.0f, 0.6f};         // behind a popup
inline const vt::Color ROW{1.0f, 1.0f, 1.0f, 0.06f};          // a row or tile on a panel
inline const vt::Color BUTTON{0.20f, 0.45f, 0.85f, 1.0f};     // the main action
inline const vt::Color SECONDARY{0.36f, 0.40f, 0.50f, 1.0f};  // close, back, exit; a mode not chosen
inline const vt::Color SUCCESS{0.20f, 0.62f, 0.38f, 1.0f};    // share, upgrade, done
inline const vt::Color DANGER{0.76f, 0.28f, 0.28f, 1.0f};     // remove, cancel
inline const vt::Color ACCENT{1.0f, 0.82f, 0.28f, 1.0f};      // headings, coins, the chosen mode
inline const vt::Color WHITE{1.0f};                           // text, and faces tinted by their own image
inline const vt::Color TEXT_DIM{0.70f, 0.75f, 0.84f, 1.0f};   // captions and hints
inline const vt::Color WARNING{1.0f, 0.55f, 0.45f, 1.0f};     // form errors and warnings
inline const vt::Color TEXT_SHADOW{0.0f, 0.0f, 0.0f, 0.55f};  // the outline that keeps text readable on art

// A button's state colours from its face colour: lighter under the mouse, darker while held, grey and
// faint when it cannot be pressed.
inline vt::Color hoverOf(vt::Color face) { return vt::Color{face.r * 1.18f, face.g * 1.18f, face.b * 1.18f, face.a}; }
inline vt::Color pressedOf(vt::Color face) { return vt::Color{face.r * 0.75f, face.g * 0.75f, face.b * 0.75f, face.a}; }
inline const vt::Color DISABLED{0.42f, 0.44f, 0.48f, 0.55f};

// ---- type scale (font sizes in pixels) ---------------------------------------------------------------

constexpr int FONT_DISPLAY = 64;  // the game's name
constexpr int FONT_TITLE = 40;    // a panel's title
constexpr int FONT_HEADING = 28;  // a column's heading, big numbers
constexpr int FONT_BUTTON = 24;   // button captions
constexpr int FONT_BODY = 20;     // messages, rows
constexpr int FONT_CAPTION = 16;  // captions, small buttons, HUD details
constexpr int FONT_SMALL = 14;    // key hints, rank rows

// ---- spacing (pixels) ----------------------------------------------------------------------------------

constexpr float GRID = 8.0f;            // every position and size is a multiple of it where it can be
constexpr float GAP = 16.0f;            // between neighbouring widgets
constexpr float MARGIN = 16.0f;         // from the screen's edge
constexpr float LABEL_PAD_X = 12.0f;    // a caption's room from its button's left and right
constexpr float LABEL_PAD_Y = 4.0f;     // ... and from its top and bottom
constexpr float BUTTON_HEIGHT = 56.0f;  // a normal button; small 40, large 80
constexpr float BUTTON_SMALL = 40.0f;
constexpr float BUTTON_LARGE = 80.0f;
inline const vt::Vector2 BUTTON_SIZE{224.0f, BUTTON_HEIGHT};

// The title menu's rows along the screen's edges, from its centre on the 1280 x 720 canvas, MARGIN in:
// the middle of the top row (widgets 56 high), of the bottom row (48 high) and of the right column
// (144 wide).
constexpr float MENU_TOP_Y = 360.0f - MARGIN - 28.0f;
constexpr float MENU_BOTTOM_Y = -360.0f + MARGIN + 24.0f;
constexpr float MENU_RIGHT_X = 640.0f - MARGIN - 72.0f;
constexpr float MENU_ROW_STEP = 144.0f + GAP;  // from one bottom-row button to the next

// ---- the match HUD's grid -------------------------------------------------------------------------------

// HUD widgets keep HUD_EDGE_X from the screen's left and right and HUD_EDGE_Y from its top and bottom, and
// GAP from each other. The rank board sets these edges: its code fixes its rectangles, 180 wide with the
// right edge 30 and the top 10 from the corner.
constexpr float HUD_EDGE_X = 30.0f;
constexpr float HUD_EDGE_Y = 10.0f;
// The top row is as high as its tallest group, the wind panel. Under it the left column holds the tips
// banner (70 high) and then one slot: the player list's button in the online modes, Solo's save button.
constexpr float HUD_TOP_ROW = 92.0f;
constexpr float HUD_TIPS_TOP = HUD_EDGE_Y + HUD_TOP_ROW + GAP;
constexpr float HUD_LEFT_SLOT_TOP = HUD_TIPS_TOP + 70.0f + GAP;

// ---- shapes ----------------------------------------------------------------------------------------------

// Faces drawn sliced: a band of this many pixels keeps its size, so corners stay round on any rectangle.
// The button face has a corner radius of 14 and a darker lip of 4 along its bottom; the panel face a
// radius of 16 and a rim of 2.
inline constexpr const char* BUTTON_SPRITE = "ui/button";
inline constexpr const char* PANEL_SPRITE = "ui/panel";
constexpr float BUTTON_SLICE = 20.0f;
constexpr float PANEL_SLICE = 20.0f;
// The panel face is a third of white and its rim white: its image colour is three times the panel's, so
// the face shows the panel's colour and the rim is lit.
inline vt::Color panelTint(vt::Color panel) { return vt::Color{panel.r * 3.0f, panel.g * 3.0f, panel.b * 3.0f, panel.a}; }

}  // namespace scenes::ui
