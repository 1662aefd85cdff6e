/*
 * Fills a block volume in two stages: a pass over the columns lays ground, water and trees, then a
 * loop stamps 120 houses over the result. Blocks are placed through one clipping helper, so shapes
 * may hang over the border, and a later write replaces an earlier one. One generator with a fixed
 * seed feeds all random choices, so adding, dropping or moving a draw changes what is generated
 * after it.
 */
#include "Landscape.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

SchematicLayout Landscape(int width, int height, int length) {
    SchematicLayout layout;
    layout.width = int16_t(width), layout.height = int16_t(height), layout.length = int16_t(length);
    // Widening the first factor makes the whole product size_t, so it is not computed in int.
    const size_t volume = size_t(width) * height * length;
    layout.blocks.assign(volume, 0);
    layout.data.assign(volume, 0);
    std::mt19937 random(1234);
    // x runs fastest, then z, then y: with width and length 16, (3, 2, 1) gives (2 * 16 + 1) * 16
    // + 3 = 531. Valid only for coordinates inside the volume, which set checks first.
    auto at = [&](int x, int y, int z) { return (size_t(y) * length + z) * width + x; };
    auto set = [&](int x, int y, int z, uint8_t id, uint8_t data = 0) {
        if (x >= 0 && x < width && y >= 0 && y < height && z >= 0 && z < length) {
            layout.blocks[at(x, y, z)] = id;
            layout.data[at(x, y, z)] = data;
        }
    };
    const uint8_t ores[] = {14, 15, 16, 21, 56, 73, 13, 82};
    for (int z = 0; z < length; ++z) {
        for (int x = 0; x < width; ++x) {
            // At height 128 the waves move the ground at most 22 from 48; column (0, 0) gets 48 +
            // 8 = 56.
            const int ground =
                48 * height / 128 +
                int((10 * std::sin(x / 37.0) + 8 * std::cos(z / 23.0) + 4 * std::sin((x + z) / 11.0)) *
                    height / 128);
            for (int y = 0; y < ground; ++y) {
                // With ground at 56, y 0 becomes 7, 1 to 51 become 1, 52 to 54 become 3 and 55
                // becomes 2.
                uint8_t id = y == 0 ? 7 : y < ground - 4 ? 1 : y < ground - 1 ? 3 : 2;
                if (id == 1 && random() % 40 == 0) {
                    id = ores[random() % std::size(ores)];
                }
                // Ores no longer have id 1 here, so a cave leaves them standing.
                if (id == 1 && y > 10 && std::sin(x / 7.0) * std::cos(z / 9.0) * std::sin(y / 5.0) > 0.6) {
                    id = 0;  // caves
                }
                set(x, y, z, id);
            }
            for (int y = ground; y < 50 * height / 128; ++y) {
                set(x, y, z, 9);
            }
            if (ground > 50 * height / 128 && random() % 97 == 0) {  // a tree
                const uint8_t species = random() % 3;
                for (int y = ground; y < ground + 5; ++y)
                    set(x, y, z, 17, species);
                // The crown keeps the trunk at dy 3 and 4, closes over it at 5 and 6, and drops
                // the four corners of each 5 x 5 layer.
                for (int dy = 3; dy < 7; ++dy)
                    for (int dz = -2; dz <= 2; ++dz)
                        for (int dx = -2; dx <= 2; ++dx)
                            if ((dx || dz || dy > 4) && std::abs(dx) + std::abs(dz) < 4)
                                set(x + dx, ground + dy, z + dz, 18, species);
            }
        }
    }
    const uint8_t walls[] = {5, 4, 45, 98, 24, 35, 43, 155};
    for (int house = 0; house < 120; ++house) {
        // The lower bound of 1 keeps the modulus from being zero or negative in small volumes; set
        // then clips what does not fit.
        const int x0 = int(random() % unsigned(std::max(width - 12, 1))),
                  z0 = int(random() % unsigned(std::max(length - 12, 1))),
                  y0 = height / 2 + int(random() % unsigned(std::max(20 * height / 128, 1)));
        const uint8_t wall = walls[random() % std::size(walls)], data = random() % 16;
        for (int y = y0; y < y0 + 6; ++y)
            for (int z = z0; z < z0 + 10; ++z)
                for (int x = x0; x < x0 + 10; ++x) {
                    const bool edge =
                        x == x0 || x == x0 + 9 || z == z0 || z == z0 + 9 || y == y0 || y == y0 + 5;
                    const uint8_t window = house % 2 == 0 ? 20 : 102;  // glass or glass panes
                    set(x, y, z, edge ? (y == y0 + 3 && (x + z) % 3 == 0 ? window : wall) : 0,
                        edge ? data : 0);
                }
        // A rim of stairs around the roof, each step facing away from the house.
        const uint8_t stairs = house % 3 == 0 ? 67 : 53;
        for (int i = -1; i <= 10; ++i) {
            set(x0 + i, y0 + 6, z0 - 1, stairs, 2);
            set(x0 + i, y0 + 6, z0 + 10, stairs, 3);
            set(x0 - 1, y0 + 6, z0 + i, stairs, 0);
            set(x0 + 10, y0 + 6, z0 + i, stairs, 1);
        }
        set(x0 + 2, y0 + 1, z0 + 2, 54, 2);
        set(x0 + 3, y0 + 2, z0 + 1, 68, 3);
        set(x0 + 5, y0 + 4, z0 + 5, 50, 5);
        layout.tileEntities.push_back({x0 + 2, y0 + 1, z0 + 2, "Chest"});
        layout.tileEntities.push_back({x0 + 3, y0 + 2, z0 + 1, "Sign"});
    }
    return layout;
}
