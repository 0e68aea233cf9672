/*
 * Supplies the parts of the graphics interface that need no backend: format names, ready-made
 * samplers and default bodies for optional commands. Debug markers and timestamps default to doing
 * nothing, whereas mesh dispatch, acceleration structures and submission throw, so a backend must
 * override those it offers. The comparison and lookup of binding tables are here as well.
 */
#include "abstractgraphicsapi.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>

namespace Vantor {

namespace {
// Marked noreturn, so callers with a return type need no return statement of their own.
[[noreturn]] void throwUnsupported() {
  throw std::system_error(GraphicsErrc::UnsupportedExtension);
}
}  // namespace

const char* formatName(TextureFormat frm) {
  static const char* const names[] = {
      "Undefined", "R8",        "RG8",      "RGB8",    "RGBA8", "R16",   "RG16",        "RGB16",   "RGBA16",
      "R32F",      "RG32F",     "RGB32F",   "RGBA32F", "R32U",  "RG32U", "RGB32U",      "RGBA32U", "Depth16",
      "Depth24x8", "Depth24S8", "Depth32F", "DXT1",    "DXT3",  "DXT5",  "R11G11B10UF", "RGBA16F",
  };
  // Catches a missing or extra name but not a swapped one; the order must follow the enum values.
  static_assert(sizeof(names) / sizeof(names[0]) == size_t(TextureFormat::Last));
  auto i = size_t(frm);
  if (i >= size_t(TextureFormat::Last)) return "Unknown";
  return names[i];
}

const Sampler& Sampler::anisotrophy() {
  // A default Sampler is already trilinear and anisotropic; the static is built once, on first
  // use.
  static const Sampler s;
  return s;
}

const Sampler& Sampler::bilinear() {
  static const Sampler s = [] {
    Sampler r;
    // The step between mip levels snaps to one level; minification and magnification stay linear.
    r.mipFilter   = Filter::Nearest;
    r.anisotropic = false;
    return r;
  }();
  return s;
}

const Sampler& Sampler::trillinear() {
  static const Sampler s = [] {
    Sampler r;
    r.anisotropic = false;
    return r;
  }();
  return s;
}

const Sampler& Sampler::nearest() {
  static const Sampler s = [] {
    Sampler r;
    r.minFilter = r.magFilter = r.mipFilter = Filter::Nearest;
    r.anisotropic                           = false;
    return r;
  }();
  return s;
}

Sampler Sampler::bilinear(ClampMode c) {
  // Works on a copy, so the shared sampler keeps its Repeat mode.
  Sampler s = bilinear();
  s.setClamping(c);
  return s;
}

Sampler Sampler::trillinear(ClampMode c) {
  Sampler s = trillinear();
  s.setClamping(c);
  return s;
}

Sampler Sampler::nearest(ClampMode c) {
  Sampler s = nearest();
  s.setClamping(c);
  return s;
}

void AbstractGraphicsApi::CommandBuffer::begin(Detail::SyncHint) {
  begin();
}

void AbstractGraphicsApi::CommandBuffer::setDebugMarker(std::string_view) {}

void AbstractGraphicsApi::CommandBuffer::resetTimestamps(TimestampPool&) {}

void AbstractGraphicsApi::CommandBuffer::writeTimestamp(TimestampPool&, uint32_t) {}

void AbstractGraphicsApi::CommandBuffer::dispatchMesh(size_t, size_t, size_t) {
  throwUnsupported();
}

void AbstractGraphicsApi::CommandBuffer::dispatchMeshIndirect(const Buffer&, size_t) {
  throwUnsupported();
}

AbstractGraphicsApi::AccelerationStructure* AbstractGraphicsApi::createBottomAccelerationStruct(
    Device*, const RtGeometry*, size_t) {
  throwUnsupported();
}

AbstractGraphicsApi::AccelerationStructure* AbstractGraphicsApi::createTopAccelerationStruct(
    Device*, const RtInstance*, AccelerationStructure* const*, size_t) {
  throwUnsupported();
}

std::shared_ptr<AbstractGraphicsApi::Fence> AbstractGraphicsApi::submit(Device*, CommandBuffer*) {
  throwUnsupported();
}

AbstractGraphicsApi::TimestampPool* AbstractGraphicsApi::createTimestampPool(Device*, uint32_t) {
  return nullptr;
}

namespace Detail {

bool Bindings::operator==(const Bindings& other) const {
  for (size_t i = 0; i < MaxBindings; ++i) {
    // All 32 slots are compared, used or not, so a leftover sampler or offset in an empty slot
    // makes two tables differ.
    if (data[i] != other.data[i] || smp[i] != other.smp[i] || offset[i] != other.offset[i]) return false;
  }
  return array == other.array;
}

bool Bindings::contains(const AbstractGraphicsApi::NoCopy* res) const {
  // Empty slots hold null, so a null res is found whenever a slot is free.
  for (auto* d : data)
    if (d == res) return true;
  return false;
}

}  // namespace Detail
}  // namespace Vantor
