/*
 * Builds way nets in memory from tables of points and edges; gridNet fills such tables and hands
 * them to makeNet.
 */
#include "waynets.h"

namespace WorldKit {

skarda::WayNet makeNet(const std::vector<NetPoint>& points, const std::vector<NetEdge>& edges) {
  skarda::WayNet net;
  for (auto& p : points) {
    auto w      = std::make_shared<skarda::WayPoint>();
    w->name     = p.name;
    w->position = {p.x, p.y, p.z};
    w->direction = {0, 0, 1};
    net.points.push_back(std::move(w));
  }
  // Never added to net.points, so only edges hold it. With three points, edge {0, 7} joins the
  // first point to this one.
  auto stray = std::make_shared<skarda::WayPoint>();
  stray->name = "STRAY";
  for (auto& e : edges) {
    auto end = [&](size_t i) { return i < net.points.size() ? net.points[i] : stray; };
    net.edges.emplace_back(end(e.a), end(e.b));
  }
  return net;
}

skarda::WayNet gridNet(size_t n, float spacing) {
  std::vector<NetPoint> pts;
  std::vector<NetEdge> edges;
  for (size_t r = 0; r < n; ++r)
    for (size_t c = 0; c < n; ++c) {
      pts.push_back({"WP_" + std::to_string(r) + "_" + std::to_string(c), float(c) * spacing, 0,
                     float(r) * spacing});
      const size_t i = r * n + c;
      // The last column and row have no further neighbour. For n = 3, point 5 (row 1, column 2)
      // gets only the edge to 8.
      if (c + 1 < n) edges.push_back({i, i + 1});
      if (r + 1 < n) edges.push_back({i, i + n});
    }
  return makeNet(pts, edges);
}

}  // namespace WorldKit
