/*
 * Defines the shared white that Box's colour setters default to.
 */
#include "Geometry.h"

Colorb Colorb_White{255, 255, 255, 255};
