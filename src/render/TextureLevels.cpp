#include "render/TextureLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kArea = 16;  // texels a side of an area that is made on its own

// The first texel of the full image's row (or column) of `full` texels that texel `i` of a level
// `small` texels long stands for; texel i stands for [Start(i), Start(i + 1)).
int Start(int i, int full, int small) {
    return static_cast<int>(static_cast<int64_t>(i) * full / small);
}

struct Average {
    double r = 0, g = 0, b = 0, a = 0;  // 0 to 255
};

Average AverageOf(const RgbaImage& full, int x0, int x1, int y0, int y1) {
    double r = 0, g = 0, b = 0, a = 0, plainR = 0, plainG = 0, plainB = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = &full.pixels[(static_cast<size_t>(y) * full.width + x0) * 4];
        for (int x = x0; x < x1; ++x, p += 4) {
            r += p[0] * double(p[3]);
            g += p[1] * double(p[3]);
            b += p[2] * double(p[3]);
            a += p[3];
            plainR += p[0];
            plainG += p[1];
            plainB += p[2];
        }
    }
    const double count = double(x1 - x0) * double(y1 - y0);
    if (a > 0) {
        return {r / a, g / a, b / a, a / count};
    }
    return {plainR / count, plainG / count, plainB / count, 0};
}

// What the full image's area holds: whether every alpha is 0 or 255, and the share that is 255.
struct AreaFacts {
    bool cutOut = true;
    double coverage = 0;
};

std::vector<AreaFacts> Areas(const RgbaImage& full, int across, int down) {
    std::vector<AreaFacts> areas(static_cast<size_t>(across) * down);
    std::vector<int> counts(areas.size(), 0), opaque(areas.size(), 0);
    for (int y = 0; y < full.height; ++y) {
        for (int x = 0; x < full.width; ++x) {
            const uint8_t alpha = full.pixels[(static_cast<size_t>(y) * full.width + x) * 4 + 3];
            const size_t area = static_cast<size_t>(y / kArea) * across + x / kArea;
            ++counts[area];
            opaque[area] += alpha == 255;
            areas[area].cutOut = areas[area].cutOut && (alpha == 0 || alpha == 255);
        }
    }
    for (size_t i = 0; i < areas.size(); ++i) {
        areas[i].coverage = counts[i] > 0 ? double(opaque[i]) / counts[i] : 0;
    }
    return areas;
}

// A texel of a level: its alpha (0 to 255, averaged) and where it stands in a 4 x 4 ordered
// pattern, which picks among texels of equal alpha those that pass.
struct LevelTexel {
    double* alpha;
    int order;
};

int PatternOrder(int x, int y) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return kBayer[y & 3][x & 3];
}

// The alphas of one cut-out area of a level made cut-out again (0 or 255) so that the share
// `coverage` of its texels (to the nearest texel) passes the alpha test: those of the highest
// averaged alpha, and of equal alphas those first in the pattern, so that a level of few distinct
// alphas keeps the coverage too. Alphas near the test's reference would flicker where the sampler
// blends two levels; 0 and 255 pass or fail alike in both.
void KeepCoverage(std::vector<LevelTexel>& texels, double coverage) {
    std::sort(texels.begin(), texels.end(), [](const LevelTexel& a, const LevelTexel& b) {
        return *a.alpha != *b.alpha ? *a.alpha > *b.alpha : a.order < b.order;
    });
    const int n = static_cast<int>(texels.size());
    int positive = 0;
    while (positive<n&& * texels[positive].alpha> 0) {
        ++positive;
    }
    // Texels of alpha 0 stand for clear texels only: they never pass.
    const int passing = std::min(positive, static_cast<int>(std::lround(coverage * n)));
    for (int i = 0; i < n; ++i) {
        *texels[i].alpha = i < passing ? 255.0 : 0.0;
    }
}

RgbaImage MakeLevel(const RgbaImage& full, const std::vector<AreaFacts>& areas, int across, int level) {
    RgbaImage small;
    small.width = std::max(1, full.width >> level);
    small.height = std::max(1, full.height >> level);
    std::vector<Average> texels(static_cast<size_t>(small.width) * small.height);
    std::vector<std::vector<LevelTexel>> byArea(areas.size());
    for (int y = 0; y < small.height; ++y) {
        const int y0 = Start(y, full.height, small.height), y1 = Start(y + 1, full.height, small.height);
        for (int x = 0; x < small.width; ++x) {
            const int x0 = Start(x, full.width, small.width), x1 = Start(x + 1, full.width, small.width);
            Average& texel = texels[static_cast<size_t>(y) * small.width + x];
            texel = AverageOf(full, x0, x1, y0, y1);
            const size_t area = static_cast<size_t>(y0 / kArea) * across + x0 / kArea;
            byArea[area].push_back({&texel.a, PatternOrder(x, y)});
        }
    }
    for (size_t i = 0; i < areas.size(); ++i) {
        if (areas[i].cutOut && areas[i].coverage > 0 && areas[i].coverage < 1) {
            KeepCoverage(byArea[i], areas[i].coverage);
        }
    }
    small.pixels.resize(texels.size() * 4);
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); };
    for (size_t i = 0; i < texels.size(); ++i) {
        small.pixels[i * 4 + 0] = byte(texels[i].r);
        small.pixels[i * 4 + 1] = byte(texels[i].g);
        small.pixels[i * 4 + 2] = byte(texels[i].b);
        small.pixels[i * 4 + 3] = byte(texels[i].a);
    }
    return small;
}

}  // namespace

std::vector<RgbaImage> SmallerTextureLevels(const RgbaImage& full, int levels) {
    std::vector<RgbaImage> smaller;
    if (full.width < 1 || full.height < 1 ||
        full.pixels.size() < static_cast<size_t>(full.width) * full.height * 4) {
        return smaller;
    }
    const int across = (full.width + kArea - 1) / kArea, down = (full.height + kArea - 1) / kArea;
    const std::vector<AreaFacts> areas = Areas(full, across, down);
    for (int level = 1; level <= levels && (full.width >> level > 0 || full.height >> level > 0); ++level) {
        smaller.push_back(MakeLevel(full, areas, across, level));
    }
    return smaller;
}
