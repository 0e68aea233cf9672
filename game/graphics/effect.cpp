#include "effect.h"

#include "world/objects/pfxemitter.h"

Effect::Effect(PfxEmitter&& emitter, std::string_view nodeName)
    : prefTime(emitter.effectPrefferedTime()), pfx(std::make_shared<PfxEmitter>(std::move(emitter))), node(nodeName) {}

void Effect::setObjMatrix(const Vantor::Matrix4x4& m) {
  if (pfx != nullptr) pfx->setObjMatrix(m);
}

void Effect::setActive(bool a) {
  active = a;
  if (pfx != nullptr) pfx->setActive(a);
}
