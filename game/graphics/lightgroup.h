#pragma once

#include <Vantor/math/basicpoint.h>

#include <string>

// The lights of a scene. Only the handle of one light is in place; the light group itself, which
// sorts them into clusters for the renderer, comes with the renderer.
class LightGroup {
 public:
  class Light {
   public:
    Light() = default;
    void setPosition(const Vantor::Vec3& p) { pos = p; }
    void setEnabled(bool e) { enabled = e; }
    const Vantor::Vec3& position() const { return pos; }
    bool isEnabled() const { return enabled; }

    std::string preset;
    float range = 0;

   private:
    Vantor::Vec3 pos;
    bool enabled = true;
  };
};
