#pragma once

#include "NBTBuilder.h"

// Rolling terrain of stone, dirt and grass with ores and caves, water in the hollows, trees, and
// scattered buildings of planks, glass, glass panes, wool and brick with stair rims on their roofs,
// chests and signs: a few dozen ids.
// Heights scale with `height` (the figures in the code are for 128).
SchematicLayout Landscape(int width, int height, int length);
