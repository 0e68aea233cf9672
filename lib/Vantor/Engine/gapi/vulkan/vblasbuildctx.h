#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor::Detail {

class VDevice;
class VBuffer;

// The triangle geometries of one bottom-level build, from which its sizes and its build command are
// made.
class VANTOR_API VBlasBuildCtx : public AbstractGraphicsApi::BlasBuildCtx {
 public:
  // Whole triangles from the first index on; the first index goes into the range as a byte offset,
  // so the index data itself starts at the buffer.
  static VkAccelerationStructureBuildRangeInfoKHR rangeOf(size_t iboSz, size_t ioffset, IndexClass icls);
  // Opaque triangles whose positions are the first 12 bytes of each vertex.
  static VkAccelerationStructureGeometryKHR geometryOf(VkDeviceAddress vbo, size_t vboSz, size_t stride,
                                                       VkDeviceAddress ibo, IndexClass icls);

  void pushGeometry(VDevice& dx, const VBuffer& vbo, size_t vboSz, size_t stride, const VBuffer& ibo,
                    size_t iboSz, size_t ioffset, IndexClass icls);
  // The same with the buffers' device addresses.
  void pushGeometry(VkDeviceAddress vbo, size_t vboSz, size_t stride, VkDeviceAddress ibo, size_t iboSz,
                    size_t ioffset, IndexClass icls);

  VkAccelerationStructureBuildSizesInfoKHR buildSizes(VDevice& dx) const;
  VkAccelerationStructureBuildGeometryInfoKHR buildCmd(VDevice& dx, VkAccelerationStructureKHR dst,
                                                       const VBuffer* scratch) const;
  // The build description over every geometry pushed; it points into this context.
  VkAccelerationStructureBuildGeometryInfoKHR buildInfo(VkAccelerationStructureKHR dst,
                                                        VkDeviceAddress scratch) const;

  std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
  std::vector<VkAccelerationStructureGeometryKHR> geometry;
  std::vector<uint32_t> maxPrimitiveCounts;
};

}  // namespace Vantor::Detail
