#pragma once

#include <memory>
#include <set>
#include <string>

class Schematic;

// A copy of a litematic's model with only the regions named kept: the cells of the others (and
// those outside every region) are air, unless a kept region covers them too. The copy keeps the
// size, the format, every region's box (so that all can be chosen again) and the block entities
// of the cells kept. Names no region has are ignored.
std::unique_ptr<Schematic> KeepRegions(Schematic& schematic, const std::set<std::string>& names);
