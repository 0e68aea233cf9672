#pragma once

#include <skarda/world/way_net.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace WorldKit {

struct NetPoint {
  std::string name;
  float x = 0, y = 0, z = 0;
};

// An edge between two points of the table by their row; a row past the table stands for a
// point that is not in the net's list.
struct NetEdge {
  size_t a = 0, b = 0;
};

// A way net as the world file reader gives it.
skarda::WayNet makeNet(const std::vector<NetPoint>& points, const std::vector<NetEdge>& edges);

// A square grid of side n with spacing cm, points named "WP_<row>_<column>", each joined to its
// right and lower neighbour.
skarda::WayNet gridNet(size_t n, float spacing);

}  // namespace WorldKit
