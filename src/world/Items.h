#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/Contents.h"
#include "world/Materials.h"

// What a builder gathers for one block of `state` ("minecraft:oak_slab[type=double]"): the item
// and how many of it. A count of 0 is nothing to gather: air, fire, portals, a moving piston or a
// piston's head, flowing water and lava, the upper half of a door or tall plant, the head of a
// bed. Every state of a block is the same item; a double slab is two slabs; wall torches, signs,
// banners, heads and coral fans are their items; redstone wire is redstone; crops are their seeds
// or produce; candles and sea pickles count as many as stand there; snow counts its layers; a
// source of water or lava is a bucket. A name of another namespace is its own item.
struct GatheredItem {
    std::string item;
    int64_t count = 0;
};
GatheredItem ItemForState(std::string_view state, int64_t blocks = 1);

// The material rows as a builder gathers them: one row per item, the most numerous first, then
// by name (rows of nothing to gather left out).
std::vector<ContentRow> ItemsOf(const std::vector<MaterialRow>& rows);

// The item rows as comma-separated values ("item,count,stacks of 64,shulker boxes") and as a table
// for a terminal with a total.
std::string ItemsCsv(const std::vector<ContentRow>& rows);
std::string ItemsTable(const std::vector<ContentRow>& rows);
