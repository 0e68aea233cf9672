#include "recordingpaintdevice.h"

namespace vantor_kit {

void RecordingPaintDevice::clear() {
  calls.push_back("clear");
  points.clear();
}

void RecordingPaintDevice::addPoint(const PaintDevice::Point& p) {
  calls.push_back("point");
  points.push_back(p);
}

void RecordingPaintDevice::commitPoints() {
  calls.push_back("commit");
}

void RecordingPaintDevice::beginPaint(bool clear, std::uint32_t w, std::uint32_t h) {
  calls.push_back(std::string("begin ") + (clear ? "clear " : "preserve ") + std::to_string(w) + "x" +
                  std::to_string(h));
}

void RecordingPaintDevice::endPaint() {
  calls.push_back("end");
}

}  // namespace vantor_kit
