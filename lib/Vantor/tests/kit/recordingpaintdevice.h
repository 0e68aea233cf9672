#pragma once

#include <Vantor/2d/paintdevice.h>
#include <Vantor/graphics/sprite.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor_kit {

// A paint device that writes down every call it receives, e.g. "begin clear 640x480", "end",
// "topology 2", "blend 1", "texture 1 frm 3 clamp 0", "sprite 1", "point". Textures and atlas pages
// are named by the order they first appear in (0 for none), so logs compare across runs.
class RecordingPaintDevice : public Vantor::PaintDevice {
 public:
  std::vector<std::string> calls;
  std::vector<PaintDevice::Point> points;
  // The sprites of the "sprite" calls, in order.
  std::vector<Vantor::Sprite> sprites;

  void clear() override;
  void addPoint(const PaintDevice::Point& p) override;
  void commitPoints() override;
  void beginPaint(bool clear, std::uint32_t w, std::uint32_t h) override;
  void endPaint() override;
  std::size_t pushState() override;
  void popState(std::size_t id) override;
  void setState(const TexPtr& tex, const Vantor::Color& color, Vantor::TextureFormat frm,
                Vantor::ClampMode clamp) override;
  void setState(const Vantor::Sprite& spr, const Vantor::Color& color) override;
  void setTopology(Vantor::Topology t) override;
  void setBlend(Blend b) override;

  // The calls other than "point", for checks of the state sequence.
  std::vector<std::string> stateCalls() const;

  // The rectangles drawn as two triangles each into a target of w x h, in pixels, with their
  // texel rectangles and the colour of their first corner.
  struct Quad {
    int x = 0, y = 0, w = 0, h = 0;
    float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
    float r = 0, g = 0, b = 0, a = 0;
  };
  std::vector<Quad> quads(int w, int h) const;

 private:
  std::size_t nameOf(const void* id);

  std::vector<const void*> names;
  std::size_t pushed = 0;
};

}  // namespace vantor_kit
