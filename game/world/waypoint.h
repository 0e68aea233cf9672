#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class WayPoint;
}

class Interactive;

// A named point of the world: a way point of the net, a free point where characters stand or
// work, or a start point where the player may enter. Points are referred to by address, so they
// never move once the way net holds them.
class WayPoint {
 public:
  struct Conn {
    WayPoint* point = nullptr;
    // Whole centimetres.
    int32_t len = 0;
  };

  WayPoint() = default;
  // A way point of the world file's net: the record's own free-point flag is not taken.
  explicit WayPoint(const skarda::WayPoint& rec);
  // A free point facing nowhere.
  WayPoint(const Vantor::Vec3& pos, std::string_view name);
  WayPoint(const Vantor::Vec3& pos, const Vantor::Vec3& dir, std::string_view name, bool isFp);

  bool isFreePoint() const { return freePoint; }
  bool isConnected() const { return !conn.empty(); }
  const Vantor::Vec3& position() const { return pos; }
  const Vantor::Vec3& direction() const { return dir; }
  const std::vector<Conn>& connections() const { return conn; }
  float qDistTo(const Vantor::Vec3& p) const { return (pos - p).quadLength(); }

  // False for an empty n; otherwise the exact name, or with inexact any name containing n.
  bool checkName(std::string_view n, bool inexact) const;
  // Points closer than a centimetre stay apart: a connection of length 0 would make a path
  // search treat two places as one.
  void connect(WayPoint& w);
  // Both points climb the same ladder.
  bool hasLadderConn(const WayPoint* w) const;

  // Upper case per byte, only ASCII letters change: names are compared as the world file's are.
  static std::string upperCase(std::string_view n);

  Vantor::Vec3 pos;
  // The ground below pos, found when the net is indexed; arrival is tested against it.
  Vantor::Vec3 groundPos;
  Vantor::Vec3 dir;
  bool underWater = false;
  bool freePoint  = false;
  std::string name;
  Interactive* ladder = nullptr;
  // Search state of the way net: it changes while the point is otherwise constant.
  mutable int32_t pathLen  = 2147483647;
  mutable uint16_t pathGen = 0;
  // The number of characters holding the point (FpLock).
  mutable uint32_t useCount = 0;
  std::vector<Conn> conn;
};
