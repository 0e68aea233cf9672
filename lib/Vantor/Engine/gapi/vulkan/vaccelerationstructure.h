#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/uploadengine.h>
#include <Vantor/gapi/vulkan/vbuffer.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <cstddef>
#include <memory>

namespace Vantor::Detail {

class VDevice;
class VCommandBuffer;

// A bottom-level acceleration structure over triangle geometry, built completely by its
// constructor: the build is submitted without waiting, and the transfer command holds the structure
// until the GPU is done, so the last handle may go at once.
class VANTOR_API VAccelerationStructure : public AbstractGraphicsApi::AccelerationStructure {
 public:
  using Cmd = TransferCmd<VCommandBuffer>;

  // `count` is at least 1.
  VAccelerationStructure(VDevice& owner, const AbstractGraphicsApi::RtGeometry* geom, size_t count);
  ~VAccelerationStructure() override;

  VkDeviceAddress toDeviceAddress(VDevice& dx) const;

  // Creates a structure of `size` bytes at the start of `data`.
  static VkAccelerationStructureKHR create(VDevice& dx, const VBuffer& data, VkDeviceSize size,
                                           VkAccelerationStructureTypeKHR type);
  // Submits a recorded build that holds `self` until it has run; `self` is still being made, so a
  // submission that fails must leave its count as it found it.
  static void submitHoldingSelf(VDevice& dx, std::unique_ptr<Cmd>& cmd,
                                AbstractGraphicsApi::AccelerationStructure& self);

  VDevice& owner;
  VkAccelerationStructureKHR impl = VK_NULL_HANDLE;
  VBuffer data;
};

}  // namespace Vantor::Detail
