#include "globaleffects.h"

void GlobalEffects::scrBlend(Vantor::Painter& /*p*/, const Vantor::Rect& /*rect*/) const {
  (void)owner;
}
