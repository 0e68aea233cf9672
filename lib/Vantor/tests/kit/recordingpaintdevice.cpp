/*
 * Turns the calls of a painter into lines of text and keeps the points and sprites beside them.
 * Each override appends one line to calls; clear() empties the points alone, so the log and the
 * sprites run on across it. quads() reads the collected points back as pixel rectangles.
 */
#include "recordingpaintdevice.h"

#include <algorithm>
#include <cmath>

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

std::size_t RecordingPaintDevice::pushState() {
  calls.push_back("push");
  // Ids count up from 0 and a pop gives none back, so each push has its own number in the log.
  return pushed++;
}

void RecordingPaintDevice::popState(std::size_t id) {
  calls.push_back("pop " + std::to_string(id));
}

std::size_t RecordingPaintDevice::nameOf(const void* id) {
  if (id == nullptr) return 0;
  auto it = std::find(names.begin(), names.end(), id);
  // insert returns the position of the new element, so the subtraction below serves found and new
  // pointers alike: the first is named 1, the second 2.
  if (it == names.end()) it = names.insert(names.end(), id);
  return std::size_t(it - names.begin()) + 1;
}

void RecordingPaintDevice::setState(const TexPtr& tex, const Vantor::Color&, Vantor::TextureFormat frm,
                                    Vantor::ClampMode clamp) {
  calls.push_back("texture " + std::to_string(nameOf(tex.get())) + " frm " + std::to_string(int(frm)) +
                  " clamp " + std::to_string(int(clamp)));
}

void RecordingPaintDevice::setState(const Vantor::Sprite& spr, const Vantor::Color&) {
  calls.push_back("sprite " + std::to_string(nameOf(spr.pageId())));
  sprites.push_back(spr);
}

void RecordingPaintDevice::setTopology(Vantor::Topology t) {
  calls.push_back("topology " + std::to_string(int(t)));
}

void RecordingPaintDevice::setBlend(Blend b) {
  calls.push_back("blend " + std::to_string(int(b)));
}

std::vector<std::string> RecordingPaintDevice::stateCalls() const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c != "point") out.push_back(c);
  return out;
}

std::vector<RecordingPaintDevice::Quad> RecordingPaintDevice::quads(int w, int h) const {
  // Maps -1..1 to 0..size and rounds to the nearest pixel: with size 640, -0.5 gives 0.5 * 640 / 2
  // = 160.
  const auto px = [](float v, int size) { return int(std::lround((v + 1.f) * float(size) / 2.f)); };
  std::vector<Quad> out;
  for (std::size_t i = 0; i + 5 < points.size(); i += 6) {
    const auto& a = points[i];
    // Points 0 and 2 of a group are taken as opposite corners. Sorting them with min and max makes
    // the result independent of the drawing direction, so a mirrored texture reads like an
    // unmirrored one.
    const auto& b = points[i + 2];
    Quad q;
    q.x  = px(std::min(a.x, b.x), w);
    q.y  = px(std::min(a.y, b.y), h);
    q.w  = px(std::max(a.x, b.x), w) - q.x;
    q.h  = px(std::max(a.y, b.y), h) - q.y;
    q.u1 = std::min(a.u, b.u);
    q.v1 = std::min(a.v, b.v);
    q.u2 = std::max(a.u, b.u);
    q.v2 = std::max(a.v, b.v);
    q.r = a.r, q.g = a.g, q.b = a.b, q.a = a.a;
    out.push_back(q);
  }
  return out;
}

}  // namespace vantor_kit
