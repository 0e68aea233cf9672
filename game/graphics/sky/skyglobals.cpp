// The sky's share of the scene block and of the world view.
#include "graphics/sceneglobals.h"
#include "graphics/sky/sky.h"
#include "graphics/worldview.h"
#include "world/world.h"

// Copies values rather than keeping a reference to the sky, so it has to be called again after
// each Sky::updateLight for the block to follow the sun.
void SceneGlobals::setSky(const Sky& sky) {
  uboGlobalCpu.sunDir        = sky.sunLight().dir();
  uboGlobalCpu.lightCl       = sky.sunLight().color();
  uboGlobalCpu.lightAmb      = sky.ambientLight();
  uboGlobalCpu.GSunIntensity = Sky::GSunIntensity;
  uboGlobalCpu.cloudsDir[0]  = sky.cloudsOffset(0);
  uboGlobalCpu.cloudsDir[1]  = sky.cloudsOffset(1);
  uboGlobalCpu.exposure      = 1;
  uboGlobalCpu.isNight       = sky.isNight();
}

const LightSource& WorldView::mainLight() const {
  // A reference is returned, so the light used without a sky must outlive the call.
  static const LightSource none;
  return gSky ? gSky->sunLight() : none;
}

Vantor::Vec3 WorldView::ambientLight() const {
  return gSky ? gSky->ambientLight() : Vantor::Vec3();
}
