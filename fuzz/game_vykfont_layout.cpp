// Builds a bitmap font from the input (glyph table, height, scale) and lays a text out with it:
// every measuring form, the boxed and the one-line draws. No table, box or text may crash, and the
// lines counted must fit the height measured.
#include "utils/vykfont.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <skarda/font.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Takes every call and keeps nothing: the painter's own work is what runs.
class NullPaintDevice : public Vantor::PaintDevice {
 public:
  void clear() override {}
  void addPoint(const Point&) override {}
  void commitPoints() override {}
  void beginPaint(bool, uint32_t, uint32_t) override {}
  void endPaint() override {}
  size_t pushState() override { return 0; }
  void popState(size_t) override {}
  void setState(const TexPtr&, const Vantor::Color&, Vantor::TextureFormat, Vantor::ClampMode) override {}
  void setState(const Vantor::Sprite&, const Vantor::Color&) override {}
  void setTopology(Vantor::Topology) override {}
  void setBlend(Blend) override {}
};

struct Input {
  const uint8_t* p;
  size_t left;
  template <class T>
  T take() {
    T v{};
    const size_t n = std::min(sizeof(T), left);
    std::memcpy(&v, p, n);
    p += n;
    left -= n;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const size_t count    = in.take<uint8_t>() + (in.take<uint8_t>() & 1);  // up to 256 glyphs
  const uint32_t height = in.take<uint32_t>();
  const float scale     = in.take<float>();
  const int32_t bx = in.take<int32_t>(), by = in.take<int32_t>();
  const int32_t bw = in.take<int32_t>(), bh = in.take<int32_t>();
  const auto align    = Vantor::AlignFlag(in.take<uint8_t>());
  const int32_t first = in.take<int8_t>();
  std::vector<skarda::FontGlyph> glyphs(count);
  for (skarda::FontGlyph& g : glyphs) {
    g.width = in.take<uint8_t>();
    for (auto& uv : g.uv) {
      uv.x = in.take<float>();
      uv.y = in.take<float>();
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(in.p), in.left);

  // An empty handle stands in for the texture: no device is needed to lay out and draw.
  const Vantor::Texture2d tex;
  VykFont font(skarda::Font("FUZZ", height, std::move(glyphs)), &tex, Vantor::Color(1, 1, 1, 1));
  font.setScale(scale);

  (void)font.textSize(text);
  (void)font.textSize(text.data(), text.data() + text.size());
  const Vantor::Size box = font.textSize(bw, text);
  const int32_t lines    = font.lineCount(bw, text);
  if (box.w < 0 || box.h < 0 || lines < 0) std::abort();
  if (int64_t(lines) * font.pixelSize() > box.h) std::abort();

  NullPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::PaintEvent e(dev, atlas, 640u, 480u);
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  font.drawText(p, bx, by, bw, bh, text, align, first);
  font.drawText(p, bx, by, text);
  return 0;
}
