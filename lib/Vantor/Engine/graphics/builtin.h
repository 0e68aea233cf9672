#pragma once

#include <Vantor/graphics/renderpipeline.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class Device;

// The twelve pipelines the 2D painter draws with: lines and triangles, untextured or textured, each
// overwriting, alpha-blended or additive. Built once with the device and read-only afterwards.
class VANTOR_API Builtin final {
 public:
  struct Item {
    RenderPipeline pen;
    RenderPipeline brush;
    RenderPipeline penB;
    RenderPipeline brushB;
    RenderPipeline penA;
    RenderPipeline brushA;
  };

  explicit Builtin(Device& device);
  Builtin(const Builtin&)            = delete;
  Builtin& operator=(const Builtin&) = delete;

  // Textured: the fragment program samples binding 0 and multiplies by the vertex colour.
  const Item& texture2d() const { return brushT2; }
  // Untextured: the vertex colour alone.
  const Item& empty() const { return brushE; }

 private:
  Item mkShaderSet(bool textures);

  Device& device;
  Item brushT2;
  Item brushE;
};

}  // namespace Vantor
