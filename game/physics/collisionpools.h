#pragma once

#include <memory>

class btDefaultCollisionConfiguration;

// The collision configuration of a level: its pools of 4096 contact manifolds and 4096 collision
// algorithms are some megabytes that the library writes through when it makes them. A level that
// closes gives its configuration back, and the next level takes it instead of making one: when its
// pools are empty again, nothing of the old level is left in them. A configuration still holding
// entries, or one more while another waits, is freed.
class CollisionPools {
 public:
  // The configuration a closed level gave back, or a new one.
  static std::unique_ptr<btDefaultCollisionConfiguration> take();
  // Keeps `conf` for the next level when its pools are empty and none waits yet; frees it otherwise.
  static void giveBack(std::unique_ptr<btDefaultCollisionConfiguration> conf);
};
