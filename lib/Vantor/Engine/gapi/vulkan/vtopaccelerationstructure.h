#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

namespace Vantor::Detail {

class VDevice;

// A top-level acceleration structure over instances of bottom-level ones, built by its constructor
// as the bottom level is. It holds no references to the bottom levels: they must outlive its use.
class VANTOR_API VTopAccelerationStructure : public AbstractGraphicsApi::AccelerationStructure {
 public:
  static constexpr size_t InstanceSize = 64;

  // The build of a top level; the info points at the geometry inside, so it stays in place.
  struct Build {
    Build()                        = default;
    Build(const Build&)            = delete;
    Build& operator=(const Build&) = delete;

    VkAccelerationStructureGeometryKHR geometry      = {};
    VkAccelerationStructureBuildGeometryInfoKHR info = {};
    VkAccelerationStructureBuildRangeInfoKHR range   = {};
  };

  // `as[i]` is the backend structure of instance i's bottom level; `count` may be 0.
  VTopAccelerationStructure(VDevice& owner, const RtInstance* inst,
                            AbstractGraphicsApi::AccelerationStructure* const* as, size_t count);
  ~VTopAccelerationStructure() override;

  // The 64-byte record of one instance: the upper three rows of its matrix, the low 24 bits of its
  // id, its mask and flags, and the address of its bottom level.
  static VkAccelerationStructureInstanceKHR instanceRecord(const RtInstance& inst, VkDeviceAddress blas);
  static VkGeometryInstanceFlagsKHR instanceFlags(RtInstanceFlags flags);
  // Describes a build of `count` instance records at `instances`; with no instances the address is 0
  // whatever is given.
  static void describeBuild(Build& out, VkAccelerationStructureKHR dst, VkDeviceAddress instances,
                            uint32_t count, VkDeviceAddress scratch);
  // Bytes of the instance buffer; none is made for 0.
  static size_t instanceBytes(size_t count) { return count * InstanceSize; }

  VDevice& owner;
  VkAccelerationStructureKHR impl = VK_NULL_HANDLE;
  VBuffer data;
};

}  // namespace Vantor::Detail
