#pragma once

#include <Vantor/2d/paintdevice.h>

#include <cstddef>
#include <cstdint>

namespace vantor_kit {

// A paint device that drops everything, so a benchmark times the painting code and not a backend.
// Its state slots are all slot 0, as the painter needs them to be valid.
struct NullPaintDevice : Vantor::PaintDevice {
  void clear() override {}
  void addPoint(const Point&) override {}
  void commitPoints() override {}
  void beginPaint(bool, std::uint32_t, std::uint32_t) override {}
  void endPaint() override {}
  std::size_t pushState() override { return 0; }
  void popState(std::size_t) override {}
  void setState(const TexPtr&, const Vantor::Color&, Vantor::TextureFormat, Vantor::ClampMode) override {}
  void setState(const Vantor::Sprite&, const Vantor::Color&) override {}
  void setTopology(Vantor::Topology) override {}
  void setBlend(Blend) override {}
};

}  // namespace vantor_kit
