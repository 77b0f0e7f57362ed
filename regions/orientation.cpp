// The orientation table.
#include "regions/orientation.h"

namespace {

// Swapping the axes puts the register on a vertical edge, so odd codes hold left or right: code 5
// gives left, bottom_left.
constexpr Orientation TABLE[8] = {
    {Edge::top, Corner::top_left},         {Edge::left, Corner::top_left},
    {Edge::top, Corner::top_right},        {Edge::right, Corner::top_right},
    {Edge::bottom, Corner::bottom_left},   {Edge::left, Corner::bottom_left},
    {Edge::bottom, Corner::bottom_right},  {Edge::right, Corner::bottom_right},
};

}  // namespace

Orientation orientation_of(uint8_t orient) { return TABLE[orient & 7]; }
