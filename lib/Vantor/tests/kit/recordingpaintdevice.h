#pragma once

#include <Vantor/2d/paintdevice.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantor_kit {

// A paint device that writes down every call it receives, e.g. "begin clear 640x480", "end".
class RecordingPaintDevice : public Vantor::PaintDevice {
 public:
  std::vector<std::string> calls;
  std::vector<PaintDevice::Point> points;

  void clear() override;
  void addPoint(const PaintDevice::Point& p) override;
  void commitPoints() override;
  void beginPaint(bool clear, std::uint32_t w, std::uint32_t h) override;
  void endPaint() override;
};

}  // namespace vantor_kit
