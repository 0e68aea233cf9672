#pragma once

#include "world/waypath.h"
#include "world/waypoint.h"

#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class WayNet;
}

class DbgPainter;
class World;

// The way net of a level with its free and start points: name and position lookups, the
// per-name index of free points and the path search. Points keep their address for the life of
// the matrix, since characters, locks and AI actions hold them.
class WayMatrix {
 public:
  using Filter = std::function<bool(const WayPoint&)>;

  // A level without a net: only the free and start points its objects add.
  explicit WayMatrix(World& owner);
  WayMatrix(World& owner, const skarda::WayNet& net);
  WayMatrix(const WayMatrix&)            = delete;
  WayMatrix& operator=(const WayMatrix&) = delete;

  const WayPoint& addFreePoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name);
  const WayPoint& addStartPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name);

  // Grounds and indexes every point, joins the net and marks its ladders. Meant to run once,
  // when the level's objects have added their points; a later run indexes the points added
  // since, while the net is joined only the first time.
  void buildIndex();

  const WayPoint* findPoint(std::string_view name, bool inexact) const;
  // A way point of exactly that name; free and start points are not way points.
  const WayPoint* findWayPoint(std::string_view name) const;
  // The nearest way point the filter accepts; ties go to the earlier point of the net.
  const WayPoint* findWayPoint(const Vantor::Vec3& at, const Filter& filter) const;
  // The nearest unused point of any kind within the search radius; ties go by name order.
  const WayPoint* findNextPoint(const Vantor::Vec3& at) const;
  // The nearest free point whose name contains the key, within the search radius.
  const WayPoint* findFreePoint(const Vantor::Vec3& at, std::string_view name, const Filter& filter) const;
  const WayPoint& startPoint() const;
  const WayPoint& deadPoint() const;

  // A path from the best of the start candidates to end; empty when there is none. exactBegin
  // is where the walker stands, to weigh the candidates by their distance.
  WayPath wayTo(const WayPoint* const* begin, size_t beginSz, const Vantor::Vec3& exactBegin,
                const WayPoint& end) const;

  void marchPoints(DbgPainter&) const {}

  bool hasWayPoints() const { return !wayPoints.empty(); }
  const std::vector<WayPoint>& wayPointList() const { return wayPoints; }
  bool isWayPoint(const WayPoint& p) const;

  static constexpr float distanceThreshold = 800;

 private:
  struct WayEdge {
    size_t a = 0, b = 0;
  };
  struct FpIndex {
    std::string key;
    std::vector<const WayPoint*> index;
  };

  const FpIndex& findFpIndex(std::string_view key) const;
  uint16_t nextStamp() const;
  void calculateLadderPoints();

  World& world;
  std::vector<WayEdge> edges;
  // Sized once from the file and never grown, so its elements keep their address.
  std::vector<WayPoint> wayPoints;
  std::deque<WayPoint> freePoints;
  std::deque<WayPoint> startPoints;
  std::vector<const WayPoint*> indexPoints;
  mutable std::vector<FpIndex> fpIndex;
  mutable uint16_t pathGen = 0;
  mutable std::vector<const WayPoint*> stk[2];
  // The walk back from the chosen start, kept between searches like the frontiers.
  mutable std::vector<const WayPoint*> walk;
  bool netJoined = false;
};
