#pragma once
// Vector and geometry helpers, text digests and the check code of the coin value stored on the device.
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class BLUtils {
public:
    // The two fixed texts around the coin value in its check code. Every build that reads a stored pair must
    // use the same two; a pair written with other texts fails the check and the match set-up resets it.
    // The code is a tamper hint for casual edits of the preferences file, not a protection.
    struct CCodeTexts {
        std::string before = "gale";
        std::string after = "eye";
    };

    // Full 32-digit lowercase MD5 of the UTF-8 bytes.
    static std::string Md5Sum(const std::string& strToEncrypt);
    // MD5 with each byte in hex without its leading zero (16 to 32 digits); the stored check code uses this form.
    static std::string Md5SumS(const std::string& strToEncrypt);

    static float knotsToMPH(float knots);
    // Longitude/latitude onto a map of earthSize (x wide, z high), shifted by posOff.
    static glm::vec2 PositonWithCoordinate(float lon, float lat, glm::vec2 posOff, glm::vec3 earthSize);

    static bool V3Equal(glm::vec3 a, glm::vec3 b);
    static bool FloatEqual(float a, float b);
    static glm::vec2 V3toV2xy(glm::vec3 v);
    static std::vector<glm::vec2> V3AtoV2Axy(const std::vector<glm::vec3>& points);
    static glm::vec2 V3toV2xz(glm::vec3 v);
    static std::vector<glm::vec2> V3AtoV2Axz(const std::vector<glm::vec3>& points);
    static float V3avg(glm::vec3 v);

    // Even-odd crossing test; left edges count, right edges do not. Empty polygon: false.
    static bool PointInPolygon(const std::vector<glm::vec2>& polyPoints, glm::vec2 p);
    // True when the segment crosses the circle's boundary; a segment wholly inside crosses nothing.
    // A zero-length segment is false.
    static bool LineInCircle(glm::vec2 p1, glm::vec2 p2, glm::vec2 circleCenter, float radius);
    // Quadratic Bezier; note the order: end before control.
    static glm::vec3 CalculateBezierPoint(float t, glm::vec3 startPosition, glm::vec3 endPosition,
                                          glm::vec3 controlPoint);

    static std::string genCCode(int num);
    static std::string genCCode(int num, const CCodeTexts& texts);
    // Reads "vorl_prefs_coin" (0 when absent) and "vorl_prefs_code" (empty when absent) from the preferences.
    static bool checkCCode();

    static const CCodeTexts& ccodeTexts();
    // Replaces the fixed texts for this process (a deployment setting; tests).
    static void setCCodeTexts(CCodeTexts texts);

    static constexpr const char* PREF_COIN = "vorl_prefs_coin";
    static constexpr const char* PREF_CODE = "vorl_prefs_code";
};
