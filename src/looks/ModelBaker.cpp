#include "looks/ModelBaker.h"

#include <cmath>
#include <numbers>

namespace {

using Vec = std::array<float, 3>;

constexpr Vec kNormals[kSides] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};

// The corners of a side of the box from `a` to `b`, top-left first and clockwise as seen from
// outside, the way the side's texture lies on it.
std::array<Vec, 4> SideCorners(Side side, const Vec& a, const Vec& b) {
    const float x1 = a[0], y1 = a[1], z1 = a[2], x2 = b[0], y2 = b[1], z2 = b[2];
    switch (side) {
        case Side::Down:
            return {{{x1, y1, z2}, {x2, y1, z2}, {x2, y1, z1}, {x1, y1, z1}}};
        case Side::Up:
            return {{{x1, y2, z1}, {x2, y2, z1}, {x2, y2, z2}, {x1, y2, z2}}};
        case Side::North:
            return {{{x2, y2, z1}, {x1, y2, z1}, {x1, y1, z1}, {x2, y1, z1}}};
        case Side::South:
            return {{{x1, y2, z2}, {x2, y2, z2}, {x2, y1, z2}, {x1, y1, z2}}};
        case Side::West:
            return {{{x1, y2, z1}, {x1, y2, z2}, {x1, y1, z2}, {x1, y1, z1}}};
        case Side::East:
            break;
    }
    return {{{x2, y2, z2}, {x2, y2, z1}, {x2, y1, z1}, {x2, y1, z2}}};
}

// The texture rectangle a side of the box shows when the face gives none (in 1/16).
std::array<float, 4> DefaultUv(Side side, const Vec& a, const Vec& b) {
    const float x1 = a[0], y1 = a[1], z1 = a[2], x2 = b[0], y2 = b[1], z2 = b[2];
    switch (side) {
        case Side::Down:
            return {x1, 16 - z2, x2, 16 - z1};
        case Side::Up:
            return {x1, z1, x2, z2};
        case Side::North:
            return {16 - x2, 16 - y2, 16 - x1, 16 - y1};
        case Side::South:
            return {x1, 16 - y2, x2, 16 - y1};
        case Side::West:
            return {z1, 16 - y2, z2, 16 - y1};
        case Side::East:
            break;
    }
    return {16 - z2, 16 - y2, 16 - z1, 16 - y1};
}

// A quarter turn of the whole model about the block's centre: about x (up to north), or about y
// (north to east, clockwise seen from above). For points (centre 8) and for directions (centre 0).
Vec TurnX(const Vec& p, float centre) {
    return {p[0], p[2], 2 * centre - p[1]};
}
Vec TurnY(const Vec& p, float centre) {
    return {2 * centre - p[2], p[1], p[0]};
}

Vec Turn(Vec p, int x, int y, float centre) {
    for (int i = 0; i < x / 90; ++i) {
        p = TurnX(p, centre);
    }
    for (int i = 0; i < y / 90; ++i) {
        p = TurnY(p, centre);
    }
    return p;
}

int SideOf(const Vec& normal) {
    for (int i = 0; i < kSides; ++i) {
        const Vec& n = kNormals[i];
        if (normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2] > 0.999f) {
            return i;
        }
    }
    return -1;
}

// The element's own turn about its origin, its other two axes stretched by 1 / cos(angle) for
// `rescale`.
Vec RotateInElement(const ModelElement& e, const Vec& p) {
    const float radians = e.angle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    Vec d = {p[0] - e.origin[0], p[1] - e.origin[1], p[2] - e.origin[2]};
    const int a = (e.axis + 1) % 3, b = (e.axis + 2) % 3;  // right-handed about the axis
    const float da = d[a] * c - d[b] * s, db = d[a] * s + d[b] * c;
    d[a] = da;
    d[b] = db;
    if (e.rescale) {
        const float stretch = 1.0f / std::cos(radians);
        d[a] *= stretch;
        d[b] *= stretch;
    }
    return {d[0] + e.origin[0], d[1] + e.origin[1], d[2] + e.origin[2]};
}

}  // namespace

std::vector<BakedQuad> BakeModel(const ResolvedModel& model, const ModelChoice& choice) {
    std::vector<BakedQuad> quads;
    for (const ModelElement& element : model.elements) {
        for (int s = 0; s < kSides; ++s) {
            const std::optional<ModelFace>& face = element.faces[static_cast<size_t>(s)];
            if (!face || face->texture.empty()) {
                continue;
            }
            const Side side = static_cast<Side>(s);
            std::array<Vec, 4> corners = SideCorners(side, element.from, element.to);
            std::array<float, 4> uv = face->hasUv ? face->uv : DefaultUv(side, element.from, element.to);
            int rotation = face->rotation;
            for (Vec& corner : corners) {
                if (element.rotated) {
                    corner = RotateInElement(element, corner);
                }
                corner = Turn(corner, choice.x, choice.y, 8);
            }
            const Vec normal = Turn(kNormals[s], choice.x, choice.y, 0);
            const int worldSide = element.rotated ? -1 : SideOf(normal);
            if (choice.uvlock && (choice.x != 0 || choice.y != 0) && worldSide >= 0) {
                // The texture lies as it would on the turned box drawn unturned: its rectangle
                // from the box's place in the world.
                Vec low = Turn(element.from, choice.x, choice.y, 8),
                    high = Turn(element.to, choice.x, choice.y, 8);
                for (int i = 0; i < 3; ++i) {
                    if (low[i] > high[i]) {
                        std::swap(low[i], high[i]);
                    }
                }
                uv = DefaultUv(static_cast<Side>(worldSide), low, high);
                corners = SideCorners(static_cast<Side>(worldSide), low, high);
                rotation = 0;
            }
            BakedQuad quad;
            const std::array<std::array<float, 2>, 4> texture = {
                {{uv[0], uv[1]}, {uv[2], uv[1]}, {uv[2], uv[3]}, {uv[0], uv[3]}}};
            const int steps = rotation / 90;
            for (int k = 0; k < 4; ++k) {
                quad.corners[static_cast<size_t>(k)] = {corners[k][0] / 16, corners[k][1] / 16,
                                                        corners[k][2] / 16};
                const auto& t = texture[static_cast<size_t>((k - steps + 4) % 4)];
                quad.uv[static_cast<size_t>(k)] = {t[0] / 16, t[1] / 16};
            }
            quad.texture = face->texture;
            quad.cullface =
                face->cullface < 0 ? -1 : SideOf(Turn(kNormals[face->cullface], choice.x, choice.y, 0));
            quad.facing = element.rotated ? SideOf([&] {
                // The normal of the turned corners.
                const Vec& p0 = corners[0];
                const Vec u = {corners[1][0] - p0[0], corners[1][1] - p0[1], corners[1][2] - p0[2]};
                const Vec v = {corners[3][0] - p0[0], corners[3][1] - p0[1], corners[3][2] - p0[2]};
                Vec n = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
                const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                return length > 0 ? Vec{n[0] / length, n[1] / length, n[2] / length} : Vec{0, 0, 0};
            }())
                                          : worldSide;
            quad.tintindex = face->tintindex;
            quad.shade = element.shade;
            quads.push_back(std::move(quad));
        }
    }
    return quads;
}
