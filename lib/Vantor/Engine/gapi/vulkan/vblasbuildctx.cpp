/*
 * Turns pushed triangle meshes into the descriptions Vulkan needs for a bottom-level build. Each
 * push appends one entry to three parallel arrays, so one index speaks of the same mesh in all of
 * them. The size query and the build command share a single description made from those arrays,
 * which keeps the sizes asked for in step with what is built. Geometry has to be pushed before
 * either is requested, because the description takes the count and the array address at that
 * moment.
 */
#include "vblasbuildctx.h"

#include "vbuffer.h"
#include "vdevice.h"

namespace Vantor::Detail {

VkAccelerationStructureBuildRangeInfoKHR VBlasBuildCtx::rangeOf(size_t iboSz, size_t ioffset,
                                                                IndexClass icls) {
  // Vulkan takes primitiveOffset in bytes, so a first index of 30 gives 60 with 16-bit indices and
  // 120 with 32-bit ones.
  const size_t indexSize = icls == IndexClass::i16 ? 2 : 4;
  VkAccelerationStructureBuildRangeInfoKHR r{};
  // iboSz counts indices, not bytes: 36 indices make 12 triangles, and the division drops one or
  // two left over.
  r.primitiveCount  = uint32_t(iboSz / 3);
  r.primitiveOffset = uint32_t(ioffset * indexSize);
  r.firstVertex     = 0;
  r.transformOffset = 0;
  return r;
}

VkAccelerationStructureGeometryKHR VBlasBuildCtx::geometryOf(VkDeviceAddress vbo, size_t vboSz, size_t stride,
                                                             VkDeviceAddress ibo, IndexClass icls) {
  VkAccelerationStructureGeometryKHR g{};
  g.sType        = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
  g.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
  // Opaque triangles are accepted as hits without running an any-hit shader.
  g.flags        = VK_GEOMETRY_OPAQUE_BIT_KHR;

  auto& t                    = g.geometry.triangles;
  t.sType                    = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
  t.vertexFormat             = VK_FORMAT_R32G32B32_SFLOAT;
  t.vertexData.deviceAddress = vbo;
  t.vertexStride             = stride;
  t.maxVertex                = uint32_t(vboSz);
  t.indexType                = icls == IndexClass::i16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
  t.indexData.deviceAddress  = ibo;
  t.transformData            = {};
  return g;
}

void VBlasBuildCtx::pushGeometry(VDevice& dx, const VBuffer& vbo, size_t vboSz, size_t stride,
                                 const VBuffer& ibo, size_t iboSz, size_t ioffset, IndexClass icls) {
  pushGeometry(vbo.toDeviceAddress(dx), vboSz, stride, ibo.toDeviceAddress(dx), iboSz, ioffset, icls);
}

void VBlasBuildCtx::pushGeometry(VkDeviceAddress vbo, size_t vboSz, size_t stride, VkDeviceAddress ibo,
                                 size_t iboSz, size_t ioffset, IndexClass icls) {
  // The range comes first because its triangle count is also the limit handed to the size query.
  const auto r = rangeOf(iboSz, ioffset, icls);
  ranges.push_back(r);
  geometry.push_back(geometryOf(vbo, vboSz, stride, ibo, icls));
  maxPrimitiveCounts.push_back(r.primitiveCount);
}

VkAccelerationStructureBuildGeometryInfoKHR VBlasBuildCtx::buildInfo(VkAccelerationStructureKHR dst,
                                                                     VkDeviceAddress scratch) const {
  VkAccelerationStructureBuildGeometryInfoKHR info{};
  info.sType                     = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
  info.type                      = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
  info.flags                     = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
  info.mode                      = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
  info.srcAccelerationStructure  = VK_NULL_HANDLE;
  info.dstAccelerationStructure  = dst;
  info.geometryCount             = uint32_t(geometry.size());
  // The pointer goes stale once another push makes the vector grow, so the description must be
  // used before that.
  info.pGeometries               = geometry.data();
  info.ppGeometries              = nullptr;
  info.scratchData.deviceAddress = scratch;
  return info;
}

VkAccelerationStructureBuildSizesInfoKHR VBlasBuildCtx::buildSizes(VDevice& dx) const {
  // Vulkan ignores the destination and scratch address when it computes sizes, so both can stay
  // empty before either exists.
  const auto info = buildInfo(VK_NULL_HANDLE, 0);
  VkAccelerationStructureBuildSizesInfoKHR sizes{};
  sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
  dx.vkGetAccelerationStructureBuildSizes(dx.device.impl, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
                                          &info, maxPrimitiveCounts.data(), &sizes);
  return sizes;
}

VkAccelerationStructureBuildGeometryInfoKHR VBlasBuildCtx::buildCmd(VDevice& dx,
                                                                    VkAccelerationStructureKHR dst,
                                                                    const VBuffer* scratch) const {
  return buildInfo(dst, scratch != nullptr ? scratch->toDeviceAddress(dx) : 0);
}

}  // namespace Vantor::Detail
