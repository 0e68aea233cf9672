#pragma once

#include <Vantor/math/basicpoint.h>

class Item;
class World;

// A flying arrow, bolt or spell. This form only flies straight on until told it stopped; the
// fight layer gives it a physics body and its hits.
class Bullet {
 public:
  Bullet(World& owner, const Item& itm, const Vantor::Vec3& origin);

  World& world() const { return owner; }
  const Item& item() const { return *itm; }
  void setDirection(const Vantor::Vec3& v) { dir = v; }
  const Vantor::Vec3& position() const { return pos; }
  bool isFinished() const { return finished; }
  void onStop() { finished = true; }

 private:
  World& owner;
  const Item* itm;
  Vantor::Vec3 pos;
  Vantor::Vec3 dir;
  bool finished = false;
};
