/*
 * Owns the projectiles: add hands out a stable pointer, tick moves each body and then tells its
 * callback, if any.
 */
#include "bulletslist.h"

DynamicWorld::BulletBody* DynamicWorld::BulletsList::add(BulletCallback* cb) {
  body.emplace_back(&wrld, cb);
  return &body.back();
}

void DynamicWorld::BulletsList::del(BulletBody* b) {
  for (auto i = body.begin(); i != body.end(); ++i) {
    if (&*i != b) continue;
    // Erasing invalidates i, so the search ends here.
    body.erase(i);
    return;
  }
}

void DynamicWorld::BulletsList::tick(uint64_t dt) {
  for (auto& b : body) {
    wrld.moveBullet(b, b.dir, dt);
    if (b.cb != nullptr) b.cb->onMove();
  }
}
