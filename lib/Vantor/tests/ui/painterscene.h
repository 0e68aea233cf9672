#pragma once

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <cmath>
#include <cstdint>

namespace paintertest {

// The recording device's target, in pixels.
constexpr float kW = 200.f, kH = 100.f;

// Target pixels of a recorded point, to a thousandth of a pixel.
inline float px(const Vantor::PaintDevice::Point& p) {
  return std::round((p.x + 1.f) * kW / 2.f * 1000.f) / 1000.f;
}
inline float py(const Vantor::PaintDevice::Point& p) {
  return std::round((p.y + 1.f) * kH / 2.f * 1000.f) / 1000.f;
}

// A painter over a recording device of kW x kH pixels.
struct PainterScene {
  vantor_kit::RecordingPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::PaintEvent e{dev, atlas, std::uint32_t(kW), std::uint32_t(kH)};
  Vantor::Painter p{e, Vantor::Painter::Preserve};
};

}  // namespace paintertest
