#include "effect.h"

void Effect::bindAttaches(const Pose& p, const Skeleton& to) {
  pose     = &p;
  skeleton = &to;
}
