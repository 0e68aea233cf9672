/*
 * Turns the chosen rendering paths into one line of readable text. The local helpers map each enum
 * value or flag to a string literal, and pathsLine joins these with its fixed labels.
 */
#include "renderer.h"

namespace {

const char* sunName(Renderer::SunLight s) {
  switch (s) {
    case Renderer::SunLight::Rtsm:
      return "ray-traced shadow maps";
    case Renderer::SunLight::Vsm:
      return "virtual shadow maps";
    case Renderer::SunLight::RayQuery:
      return "ray queries";
    case Renderer::SunLight::Shadow:
      // Leaves the switch for the shared return, which also answers a value outside the enum.
      break;
  }
  return "shadow maps";
}

const char* lightsName(Renderer::PointLight l) {
  switch (l) {
    case Renderer::PointLight::Vsm:
      return "virtual shadow maps";
    case Renderer::PointLight::RayQuery:
      return "ray queries";
    case Renderer::PointLight::Plain:
      break;
  }
  return "unshadowed";
}

const char* onOff(bool b) {
  return b ? "on" : "off";
}

}  // namespace

std::string Renderer::pathsLine(const Paths& p) {
  // Starting from a std::string makes each + a concatenation instead of an operation on bare
  // pointers.
  return std::string("Paths = meshlets: ") + (p.meshShaders ? "mesh shaders" : "emulated in vertex shaders") +
         ", materials: " + (p.bindless ? "bindless" : "bound per bucket") +
         ", ray queries: " + onOff(p.rayQuery) + ", sun shadows: " + sunName(p.sun) +
         ", point-light shadows: " + lightsName(p.lights) + ", GI: " + onOff(p.gi);
}
