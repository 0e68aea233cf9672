/*
 * Holds the blend, depth, culling and raster discard settings as plain values, with no backend
 * object behind them. Setters only store, and the two `has` queries derive from the stored values
 * whether blending or a depth test is needed at all. A default state overwrites the target, tests
 * no depth and culls back faces.
 */
#pragma once

#include <cstdint>

namespace Vantor {

// The fixed-function state of a graphics pipeline: blending, depth test, culling.
class RenderState final {
 public:
  enum class BlendMode : uint8_t {
    Zero             = 0,
    One              = 1,
    SrcColor         = 2,
    OneMinusSrcColor = 3,
    SrcAlpha         = 4,
    OneMinusSrcAlpha = 5,
    DstAlpha         = 6,
    OneMinusDstAlpha = 7,
    DstColor         = 8,
    OneMinusDstColor = 9,
    SrcAlphaSaturate = 10,
  };

  enum class BlendOp : uint8_t {
    Add             = 0,
    Subtract        = 1,
    ReverseSubtract = 2,
    Min             = 3,
    Max             = 4,
  };

  enum class ZTestMode : uint8_t {
    Always  = 0,
    Never   = 1,
    Greater = 2,
    Less    = 3,
    GEqual  = 4,
    LEqual  = 5,
    NoEqual = 6,
    Equal   = 7,
  };

  enum class CullMode : uint8_t {
    Back   = 0,
    Front  = 1,
    NoCull = 2,
  };

  void setBlendSource(BlendMode m) { blendS = m; }
  BlendMode blendSource() const { return blendS; }
  void setBlendDest(BlendMode m) { blendD = m; }
  BlendMode blendDest() const { return blendD; }
  void setBlendOp(BlendOp o) { blendO = o; }
  BlendOp blendOperation() const { return blendO; }
  void setZTestMode(ZTestMode z) { zmode = z; }
  ZTestMode zTestMode() const { return zmode; }
  void setCullFaceMode(CullMode c) { cull = c; }
  CullMode cullFaceMode() const { return cull; }
  void setRasterDiscardEnabled(bool d) { discard = d; }
  bool isRasterDiscardEnabled() const { return discard; }
  // Stored inverted, so a `zdiscard` of false, the default, means depth writes are on.
  void setZWriteEnabled(bool e) { zdiscard = !e; }
  bool isZWriteEnabled() const { return !zdiscard; }

  // Operations that depend on the destination colour even with factors One and Zero count as blending.
  bool hasBlend() const {
    // With factors One and Zero, Add and Subtract both reduce to the source, as src * 1 ± dst * 0
    // = src, and need no blending. Max does not: a source of 0.2 over 0.5 must leave 0.5.
    return blendS != BlendMode::One || blendD != BlendMode::Zero || blendO == BlendOp::ReverseSubtract ||
           blendO == BlendOp::Min || blendO == BlendOp::Max;
  }
  // Always passes every fragment, so it counts as no test. Depth writes are a separate setting: a
  // default state answers false here and true from `isZWriteEnabled`.
  bool hasDepthTest() const { return zmode != ZTestMode::Always; }

 private:
  BlendMode blendS = BlendMode::One;
  BlendMode blendD = BlendMode::Zero;
  BlendOp blendO   = BlendOp::Add;
  ZTestMode zmode  = ZTestMode::Always;
  CullMode cull    = CullMode::Back;
  bool discard     = false;
  bool zdiscard    = false;
};

}  // namespace Vantor
