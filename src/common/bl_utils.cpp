/*
 * Vector, map and plane-geometry helpers, together with MD5 hex texts and a check code for the
 * stored coin number. genCCode puts the number between two texts held once per process and hashes
 * the result with Md5SumS; checkCCode recomputes that code from the stored coins and compares it
 * with the stored one. Both therefore depend on what setCCodeTexts last put in place.
 */
#include "common/bl_utils.h"

#include <cmath>
#include <cstdio>

#include <openssl/evp.h>

#include "platform/prefs.h"

namespace {

bool md5(const std::string& text, unsigned char (&out)[16]) {
    unsigned int size = 0;
    return EVP_Digest(text.data(), text.size(), out, &size, EVP_md5(), nullptr) == 1 && size == 16;
}

BLUtils::CCodeTexts& currentTexts() {
    static BLUtils::CCodeTexts texts;
    return texts;
}

}  // namespace

std::string BLUtils::Md5Sum(const std::string& strToEncrypt) {
    unsigned char digest[16];
    if (!md5(strToEncrypt, digest)) return {};
    std::string out;
    char buf[3];
    for (unsigned char b : digest) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

// Drops the leading zero of a byte: 0x0a 0xff becomes "aff", where Md5Sum gives "0aff". Padding it
// would make codes already stored stop matching.
std::string BLUtils::Md5SumS(const std::string& strToEncrypt) {
    unsigned char digest[16];
    if (!md5(strToEncrypt, digest)) return {};
    std::string out;
    char buf[3];
    for (unsigned char b : digest) {
        std::snprintf(buf, sizeof buf, "%x", b);
        out += buf;
    }
    return out;
}

float BLUtils::knotsToMPH(float knots) { return knots * 1.1507795f; }

// Longitude and latitude 0 land in the middle of the map: with earthSize x = 360 and z = 180 and
// no offset, at (180, 90).
glm::vec2 BLUtils::PositonWithCoordinate(float lon, float lat, glm::vec2 posOff, glm::vec3 earthSize) {
    return {posOff.x + (lon + 180.0f) * earthSize.x / 360.0f, posOff.y + (lat + 90.0f) * earthSize.z / 180.0f};
}

bool BLUtils::V3Equal(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z < 1e-5f;
}

bool BLUtils::FloatEqual(float a, float b) { return std::fabs(a - b) < 0.1f; }

glm::vec2 BLUtils::V3toV2xy(glm::vec3 v) { return {v.x, v.y}; }

std::vector<glm::vec2> BLUtils::V3AtoV2Axy(const std::vector<glm::vec3>& points) {
    std::vector<glm::vec2> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(V3toV2xy(p));
    return out;
}

glm::vec2 BLUtils::V3toV2xz(glm::vec3 v) { return {v.x, v.z}; }

std::vector<glm::vec2> BLUtils::V3AtoV2Axz(const std::vector<glm::vec3>& points) {
    std::vector<glm::vec2> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(V3toV2xz(p));
    return out;
}

float BLUtils::V3avg(glm::vec3 v) { return (v.x + v.y + v.z) / 3.0f; }

// Counts the edges crossed by a ray from p toward larger x; each one flips the result. In the
// square (0,0), (2,0), (2,2), (0,2) the point (1,1) crosses only the edge at x = 2, so it is
// inside.
bool BLUtils::PointInPolygon(const std::vector<glm::vec2>& polyPoints, glm::vec2 p) {
    bool inside = false;
    const size_t n = polyPoints.size();
    // Edge (i, j) with j the point before i; the first edge joins the first point to the last.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec2 a = polyPoints[i];
        const glm::vec2 b = polyPoints[j];
        // The half-open span test guarantees a.y != b.y, so the division below is safe.
        const bool spans = (p.y >= a.y && p.y < b.y) || (p.y < a.y && p.y >= b.y);
        if (spans && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

bool BLUtils::LineInCircle(glm::vec2 p1, glm::vec2 p2, glm::vec2 circleCenter, float radius) {
    const glm::vec2 d = p2 - p1;
    const glm::vec2 f = p1 - circleCenter;
    const float a = d.x * d.x + d.y * d.y;
    // A point has no direction to solve along; dividing by a = 0 would give NaN or infinities.
    if (a == 0.0f) return false;
    const float b = 2.0f * (d.x * f.x + d.y * f.y);
    const float c = f.x * f.x + f.y * f.y - radius * radius;
    const float discriminant = b * b - 4.0f * a * c;
    // The negated test also turns away NaN; a discriminant of 0 is a tangent and goes on.
    if (!(discriminant >= 0.0f)) return false;
    const float root = std::sqrt(discriminant);
    const float t1 = (-b - root) / (2.0f * a);
    const float t2 = (-b + root) / (2.0f * a);
    return (t1 >= 0.0f && t1 <= 1.0f) || (t2 >= 0.0f && t2 <= 1.0f);
}

glm::vec3 BLUtils::CalculateBezierPoint(float t, glm::vec3 startPosition, glm::vec3 endPosition,
                                        glm::vec3 controlPoint) {
    const float u = 1.0f - t;
    return u * u * startPosition + 2.0f * u * t * controlPoint + t * t * endPosition;
}

std::string BLUtils::genCCode(int num) { return genCCode(num, currentTexts()); }

std::string BLUtils::genCCode(int num, const CCodeTexts& texts) {
    return Md5SumS(texts.before + std::to_string(num) + texts.after);
}

// With both preferences absent the code for 0 is compared with an empty text, so a fresh store
// fails.
bool BLUtils::checkCCode() {
    const auto& store = vt::prefs();
    const std::string code = genCCode(store.getInt(PREF_COIN, 0));
    // Without a digest (MD5 refused by the crypto library) an absent code must not pass as a match.
    return !code.empty() && code == store.getString(PREF_CODE, "");
}

const BLUtils::CCodeTexts& BLUtils::ccodeTexts() { return currentTexts(); }

void BLUtils::setCCodeTexts(CCodeTexts texts) { currentTexts() = std::move(texts); }
