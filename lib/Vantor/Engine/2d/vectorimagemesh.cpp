/*
 * Copies a painted image's points and blocks to the GPU and records their draws. An update uploads
 * the points and gives every block a pipeline, plus a texture and sampler if it samples an image;
 * drawing only replays that list. So a draw shows the image as it stood at the last update.
 */
#include "vectorimage.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>

namespace Vantor {
namespace {

// Whatever is not a triangle list takes the pen variant.
const RenderPipeline& pipelineOf(const Device& device, const VectorImage::Block& b) {
  const Builtin::Item& set = b.hasImg ? device.builtin().texture2d() : device.builtin().empty();
  const bool fill          = b.tp == Topology::Triangles;
  switch (b.blend) {
    case PaintDevice::Alpha:
      return fill ? set.brushB : set.penB;
    case PaintDevice::Add:
      return fill ? set.brushA : set.penA;
    case PaintDevice::NoBlend:
    default:
      return fill ? set.brush : set.pen;
  }
}

// One-channel textures spread red over all three colours and so show as grey; in two-channel ones
// green serves as alpha.
ComponentMapping mappingOf(TextureFormat f) {
  using S = ComponentSwizzle;
  switch (f) {
    case TextureFormat::R8:
    case TextureFormat::R16:
    case TextureFormat::R32F:
      return ComponentMapping{S::R, S::R, S::R, S::Identity};
    case TextureFormat::RG8:
    case TextureFormat::RG16:
    case TextureFormat::RG32F:
      return ComponentMapping{S::R, S::R, S::R, S::G};
    default:
      return ComponentMapping{};
  }
}

}  // namespace

void VectorImage::Mesh::update(Device& device, const VectorImage& image, BufferHeap heap) {
  const std::vector<Point>& points = image.buf;
  // Only a buffer with exactly the same point count is rewritten in place, and it stays in the
  // heap it was made with; an empty image takes the other branch.
  if (!points.empty() && vbo.size() == points.size())
    vbo.update(points.data(), 0, points.size() * sizeof(Point));
  else
    vbo = device.vbo(heap, points.data(), points.size());

  blocks.resize(image.blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const VectorImage::Block& src = image.blocks[i];
    Block& dst                    = blocks[i];
    // Resizing keeps old entries, and a texture left from an earlier update would make draw bind
    // it for an untextured block.
    dst                           = Block();
    dst.begin                     = src.begin;
    dst.size                      = src.size;
    dst.pipeline                  = &pipelineOf(device, src);
    if (!src.hasImg) continue;
    if (!src.tex.brush.isEmpty()) {
      dst.texture    = src.tex.brush;
      dst.format     = src.tex.frm;
      dst.smp        = Sampler::bilinear();
      dst.smp.uClamp = src.tex.clamp;
      dst.smp.vClamp = src.tex.clamp;
    } else {
      const Texture2d& page = src.tex.sprite.pageRawData(device);
      dst.texture           = TexPtr(page);
      dst.format            = page.format();
      dst.smp               = Sampler::bilinear();
      dst.sprite            = src.tex.sprite;
    }
  }
}

void VectorImage::Mesh::draw(Encoder<CommandBuffer>& cmd) const {
  for (const Block& b : blocks) {
    if (b.size == 0) continue;
    if (!b.texture.isEmpty()) cmd.setBinding(0, b.texture, mappingOf(b.format), b.smp);
    cmd.setPipeline(*b.pipeline);
    cmd.draw(vbo, b.begin, b.size);
  }
}

}  // namespace Vantor
