// The keyword and list parsers of the particle script's texts. Keywords are compared whole and with
// letter case; any other word gives the field's default.
#include "particlefx.h"

#include "utils/clocalefloat.h"

#include <string>

ParticleFx::KeyList ParticleFx::loadArr(std::string_view src) {
  KeyList out;
  // strtof needs a terminated text, and script texts have no length limit: a copy, not a buffer.
  const std::string text(src);
  const char* at = text.c_str();
  while (true) {
    char* end     = nullptr;
    const float v = CLocaleFloat::parse(at, &end);
    if (end == at) break;
    out.push_back(v);
    at = end;
  }
  return out;
}

ParticleFx::EmitterType ParticleFx::loadEmitType(std::string_view src) {
  if (src == "LINE") return Line;
  if (src == "BOX") return Box;
  if (src == "CIRCLE") return Circle;
  if (src == "SPHERE") return Sphere;
  if (src == "MESH") return Mesh;
  return Point;
}

ParticleFx::Frame ParticleFx::loadFrameType(std::string_view src) {
  // The two spellings name different frames.
  if (src == "OBJECT") return Frame::Object;
  if (src == "object") return Frame::Node;
  return Frame::World;
}

ParticleFx::Distribution ParticleFx::loadDistribType(std::string_view src) {
  if (src == "DIR") return Distribution::Dir;
  if (src == "UNIFORM") return Distribution::Uniform;
  if (src == "WALK" || src == "WALKW") return Distribution::Walk;
  return Distribution::Rand;
}

ParticleFx::Dir ParticleFx::loadDirType(std::string_view src) {
  if (src == "DIR") return Dir::Dir;
  if (src == "TARGET") return Dir::Target;
  return Dir::Rand;
}

ParticleFx::Orientation ParticleFx::loadOrientation(std::string_view src) {
  if (src == "VELO") return Orientation::Velocity;
  if (src == "VELO3D") return Orientation::Velocity3d;
  return Orientation::None;
}
