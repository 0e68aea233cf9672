#include "bullet.h"

Bullet::Bullet(World& owner, const Item& itm, const Vantor::Vec3& origin) : owner(owner), itm(&itm), pos(origin) {}
