#pragma once

#include <Vantor/2d/paintdevice.h>
#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/sprite.h>
#include <Vantor/graphics/vertexbuffer.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor {

class CommandBuffer;
class Device;
class RenderPipeline;
template <class T>
class Encoder;

// The paint device that the 2D user interface is painted into: the points that painters send, cut
// into blocks that are each drawn with one state (topology, blend, texture or sprite). Equal
// consecutive states share a block; sprites of one atlas page count as one texture.
class VANTOR_API VectorImage : public PaintDevice {
 public:
  struct Texture {
    TexPtr brush;
    TextureFormat frm = TextureFormat::Undefined;
    ClampMode clamp   = ClampMode::ClampToBorder;
    Sprite sprite;
  };

  struct State {
    Topology tp  = Topology::Triangles;
    Blend blend  = NoBlend;
    Texture tex;
  };

  struct Block : State {
    std::size_t begin = 0;  // index of the first point in the image's points
    std::size_t size  = 0;
    bool hasImg       = false;  // samples a texture or a sprite
  };

  // Every distinct sprite drawn since the last clear, so its atlas rectangle stays alive.
  struct SpriteLock {
    std::vector<Sprite> spr;
    void insert(const Sprite& s);
    void clear() { spr.clear(); }
  };

  // The GPU copy of an image: one vertex buffer and one draw per block.
  class VANTOR_API Mesh {
   public:
    struct Block {
      std::size_t begin = 0, size = 0;
      const RenderPipeline* pipeline = nullptr;
      Sampler smp;
      TexPtr texture;
      TextureFormat format = TextureFormat::Undefined;
      Sprite sprite;
    };

    void update(Device& device, const VectorImage& image, BufferHeap heap);
    // Inside a render pass on a colour target.
    void draw(Encoder<CommandBuffer>& cmd) const;

    const VertexBuffer<Point>& vertices() const { return vbo; }
    const std::vector<Block>& drawBlocks() const { return blocks; }

   private:
    VertexBuffer<Point> vbo;
    std::vector<Block> blocks;
  };

  VectorImage();
  ~VectorImage() override;

  std::uint32_t w() const { return info.w; }
  std::uint32_t h() const { return info.h; }

  // Parses the file as SVG (96 dpi, px); on success the image is emptied and true returned, the
  // shapes themselves are not kept. A missing or unparsable file gives false and changes nothing.
  bool load(const char* path);
  // The same for SVG bytes in memory.
  bool loadSvg(const void* data, std::size_t size);

  void clear() override;
  void addPoint(const Point& p) override;
  void commitPoints() override;
  void beginPaint(bool clear, std::uint32_t w, std::uint32_t h) override;
  void endPaint() override;
  std::size_t pushState() override;
  // An id not returned by pushState since the last clear changes nothing.
  void popState(std::size_t id) override;
  void setState(const TexPtr& tex, const Color& color, TextureFormat frm, ClampMode clamp) override;
  void setState(const Sprite& spr, const Color& color) override;
  void setTopology(Topology t) override;
  void setBlend(Blend b) override;

 private:
  struct Info {
    std::uint32_t w = 0, h = 0;
  };

  Block& current();
  // The state-change rule: the same value changes nothing, an empty block takes it in place, a
  // block with points is followed by a copy that takes it.
  template <class Apply>
  void implChange(bool equal, Apply apply);
  void implSetTexture(const Texture& t);
  void implReset();

  static bool sameTexture(const Texture& a, const Texture& b);

  Topology topology = Topology::Triangles;
  std::vector<State> stateStk;
  std::vector<Block> blocks;
  std::vector<Point> buf;
  SpriteLock slock;
  Info info;
  std::size_t paintScope = 0;

  friend struct VectorImageTestAccess;
};

}  // namespace Vantor
