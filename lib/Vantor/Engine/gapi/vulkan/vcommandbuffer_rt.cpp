/*
 * Records acceleration-structure builds into the current command buffer. Both builds check the
 * device first, register the write to the buffer that backs the structure, flush the tracker and
 * only then record, so the barriers that flush emits come ahead of the build.
 */
#include "vblasbuildctx.h"
#include "vbuffer.h"
#include "vcommandbuffer.h"
#include "vdevice.h"
#include "vtopaccelerationstructure.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>

namespace Vantor::Detail {

namespace {
// The build functions exist only on a device with ray queries.
void requireBuild(VDevice& dx) {
  // The function pointer doubles as the capability flag: null means the device has no ray queries,
  // and the throw comes before anything is tracked or recorded.
  if (dx.vkCmdBuildAccelerationStructures == nullptr)
    throw std::system_error(GraphicsErrc::UnsupportedExtension, "rayQuery");
}
}  // namespace

void VCommandBuffer::buildBlas(VkAccelerationStructureKHR dst, AbstractGraphicsApi::Buffer& bbo,
                               AbstractGraphicsApi::BlasBuildCtx& rtctx,
                               AbstractGraphicsApi::Buffer& scratch) {
  requireBuild(device);
  auto& ctx = static_cast<VBlasBuildCtx&>(rtctx);
  // The hazard is tracked on the storage buffer's id, not on the structure handle; I_None says
  // that no read is registered.
  resState.onUavUsage(I_None, static_cast<VBuffer&>(bbo).nonUniqId, S_RtAs, false);
  resState.flush(*this);
  const auto info = ctx.buildCmd(device, dst, &static_cast<const VBuffer&>(scratch));
  // Vulkan wants an array of range pointers, one per build info. With a single info, the address
  // of this one pointer serves as that array.
  const VkAccelerationStructureBuildRangeInfoKHR* ranges = ctx.ranges.data();
  device.vkCmdBuildAccelerationStructures(impl, 1, &info, &ranges);
}

void VCommandBuffer::buildTlas(VkAccelerationStructureKHR dst, AbstractGraphicsApi::Buffer& tbo,
                               const AbstractGraphicsApi::Buffer& instances, uint32_t count,
                               AbstractGraphicsApi::Buffer& scratch) {
  requireBuild(device);
  // An empty structure reads no instance data, and there may be no buffer to take an address of.
  const VkDeviceAddress inst =
      count == 0 ? 0 : static_cast<const VBuffer&>(instances).toDeviceAddress(device);
  VTopAccelerationStructure::Build b;
  // The scratch address is resolved even when count is 0, so an empty build still needs a real
  // scratch buffer.
  VTopAccelerationStructure::describeBuild(b, dst, inst, count,
                                           static_cast<const VBuffer&>(scratch).toDeviceAddress(device));
  resState.onUavUsage(I_None, static_cast<VBuffer&>(tbo).nonUniqId, S_RtAs, false);
  resState.flush(*this);
  const VkAccelerationStructureBuildRangeInfoKHR* range = &b.range;
  device.vkCmdBuildAccelerationStructures(impl, 1, &b.info, &range);
}

}  // namespace Vantor::Detail
