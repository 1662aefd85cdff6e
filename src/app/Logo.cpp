#include "app/Logo.h"

#include <cmath>

#include <wx/image.h>

namespace {

struct Rgb {
    unsigned char r, g, b;
};

}  // namespace

// One picture at `size` x `size`: an isometric cube, a green top and two earth sides, one darker,
// with a thin dark outline; transparent around it.
wxImage DrawLogo(int size) {
    wxImage image(size, size);
    image.InitAlpha();
    const double s = size;
    const double cx = s / 2;
    const double half = s * 0.46;  // half width of the cube
    const double rise = half / 2;  // vertical step of an isometric edge
    const double top = s * 0.04;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            const double dx = std::abs(px - cx);
            // Top rhombus: centre (cx, top + rise), half diagonals (half, rise).
            const double topDist = dx / half + std::abs(py - (top + rise)) / rise;
            const double bodyBottom = top + rise + s * 0.5 + (half - dx) / half * rise;
            const bool onTop = topDist <= 1.0;
            const bool onSide = !onTop && dx <= half && py >= top + rise && py <= bodyBottom;
            Rgb colour{0, 0, 0};
            unsigned char alpha = 0;
            if (onTop) {
                const bool edge = topDist > 1.0 - 2.0 / s * 2;
                const bool fleck = ((x * 7 + y * 13) % 5) == 0;
                colour = edge ? Rgb{40, 70, 30} : fleck ? Rgb{96, 170, 60} : Rgb{110, 190, 70};
                alpha = 255;
            } else if (onSide) {
                const bool left = px < cx;
                const bool edge = dx > half - 1.2 || py > bodyBottom - 1.2 || dx < 0.6;
                // A band of grass hanging over the earth below the top.
                const double belowTop = py - (top + rise + (half - dx) / half * rise);
                const bool grass = belowTop < s * 0.08;
                Rgb base = grass ? Rgb{90, 160, 55} : Rgb{134, 96, 67};
                if (!left) {
                    base = {static_cast<unsigned char>(base.r * 3 / 4),
                            static_cast<unsigned char>(base.g * 3 / 4),
                            static_cast<unsigned char>(base.b * 3 / 4)};
                }
                colour = edge ? Rgb{45, 32, 24} : base;
                alpha = 255;
            }
            image.SetRGB(x, y, colour.r, colour.g, colour.b);
            image.SetAlpha(x, y, alpha);
        }
    }
    return image;
}

wxIconBundle LogoIcons() {
    wxIconBundle icons;
    for (int size : {48, 32, 16}) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(DrawLogo(size)));
        icons.AddIcon(icon);
    }
    return icons;
}
