// The word parsers of the effect script's texts. Bit sets are words split at single blanks; each
// word is compared whole and with letter case, and a word they do not know is logged and ignored.
#include "visualfx.h"

#include <Vantor/utility/log.h>

namespace {

// Calls f with each word between single blanks; two blanks in a row give an empty word, and a
// trailing blank ends the text. An empty text has no words.
template <class F>
void forEachWord(std::string_view src, F f) {
  while (!src.empty()) {
    const size_t at = src.find(' ');
    if (at == std::string_view::npos) {
      f(src);
      return;
    }
    f(src.substr(0, at));
    src.remove_prefix(at + 1);
  }
}

}  // namespace

VisualFx::Trajectory VisualFx::loadTrajectory(std::string_view src) {
  uint8_t bits = TrajectoryNone;
  forEachWord(src, [&bits](std::string_view w) {
    if (w == "NONE") return;
    if (w == "TARGET")
      bits |= Target;
    else if (w == "LINE")
      bits |= Line;
    else if (w == "SPLINE")
      bits |= Spline;
    else if (w == "RANDOM")
      bits |= Random;
    else if (w == "FIXED")
      bits |= Fixed;
    else if (w == "FOLLOW")
      bits |= Follow;
    else
      Vantor::Log::d("unknown trajectory flag: \"", w, "\"");
  });
  return Trajectory(bits);
}

VisualFx::Collision VisualFx::strToColision(std::string_view src) {
  uint8_t bits = NoCollision;
  forEachWord(src, [&bits](std::string_view w) {
    if (w == "COLLIDE")
      bits |= Collide;
    else if (w == "CREATE")
      bits |= Create;
    else if (w == "CREATEONCE")
      bits |= CreateOnce;
    else if (w == "NORESP")
      bits |= NoResp;
    else if (w == "CREATEQUAD")
      bits |= CreateQuad;
    else
      Vantor::Log::d("unknown collision flag: \"", w, "\"");
  });
  return Collision(bits);
}

VisualFx::LoopMode VisualFx::loadLoopmode(std::string_view src) {
  if (src == "PINGPONG") return PinPong;
  if (src == "PINGPONG_ONCE") return PinPongOnce;
  if (src == "HALT") return Halt;
  return LoopModeNone;
}

VisualFx::EaseFunc VisualFx::loadEaseFunc(std::string_view) { return Linear; }

VisualFx::CollisionAlign VisualFx::loadCollisionAlign(std::string_view src) {
  return src == "TRAJECTORY" ? CollisionAlign::Trajectory : CollisionAlign::Normal;
}
