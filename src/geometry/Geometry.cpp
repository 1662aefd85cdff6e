/*
 * Defines the one shared white, opaque until a script changes it.
 */
#include "geometry/Geometry.h"

Colorb Colorb_White{255, 255, 255, 255};
