#pragma once

#include <string>
#include <vector>

#include "geometry/Geometry.h"

// The look of a block that nothing draws: a plain cube in a colour made from the block's name,
// the same name always the same colour, the blocks of one namespace (one mod) of one family of
// hues, told apart by the rest of the name.
Colorb PlaceholderColor(const std::string& name);
// Its 16 x 16 RGBA picture: light grey with a darker frame, so that neighbours stay apart.
std::vector<unsigned char> PlaceholderPixels();
