#pragma once

#include <cstdint>

// Plain value types shared by native code and block renderer scripts. Field order and types are
// what the script engine sees, so they stay exactly as they are.

struct Point2i {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const Point2i&, const Point2i&) = default;
};

struct Point3i {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;
    friend bool operator==(const Point3i&, const Point3i&) = default;
};

struct Point3f {
    float X = 0;
    float Y = 0;
    float Z = 0;
    friend bool operator==(const Point3f&, const Point3f&) = default;
};

struct Colorb {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    uint8_t A = 0;
    friend bool operator==(const Colorb&, const Colorb&) = default;
};

// The coordinate of `p` along `axis` (0 x, 1 y, 2 z).
inline int Along(const Point3i& p, int axis) {
    return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z;
}
inline float Along(const Point3f& p, int axis) {
    return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z;
}
inline float& Along(Point3f& p, int axis) {
    return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z;
}

static_assert(sizeof(Point2i) == 8 && sizeof(Point3i) == 12 && sizeof(Point3f) == 12 && sizeof(Colorb) == 4);

// The process-wide white that scripts may read and change; the default colour of the Box methods
// reads its value at the moment of the call. Written by scripts on the chunk build thread only.
extern Colorb Colorb_White;
