/*
 * Builds a top-level acceleration structure on the GPU from a list of instances. The constructor
 * describes the build to learn its sizes, allocates storage, instance and scratch buffers, creates
 * the handle over the storage, then records and submits the build. Static helpers translate engine
 * instances and flags into Vulkan's layout. The destructor first drops cached bindless sets that
 * name the structure, then the handle.
 */
#include "vtopaccelerationstructure.h"

#include "vaccelerationstructure.h"
#include "vcommandbuffer.h"
#include "vdevice.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>
#include <vector>

namespace Vantor::Detail {

// instanceBytes() sizes the upload with InstanceSize while the records are copied as a plain
// array, so a mismatch would cut off or overrun the data.
static_assert(sizeof(VkAccelerationStructureInstanceKHR) == VTopAccelerationStructure::InstanceSize);

VTopAccelerationStructure::VTopAccelerationStructure(VDevice& dx, const RtInstance* inst,
                                                     AbstractGraphicsApi::AccelerationStructure* const* as,
                                                     size_t count)
    : owner(dx) {
  const auto n = uint32_t(count);
  VkAccelerationStructureBuildSizesInfoKHR sizes{};
  sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
  {
    // The size query ignores the handle and the addresses, so null and 0 will do. Flags, geometry
    // type and instance count do matter: the sizes fit only a build described the same way.
    Build desc;
    describeBuild(desc, VK_NULL_HANDLE, 0, n, 0);
    dx.vkGetAccelerationStructureBuildSizes(dx.device.impl, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
                                            &desc.info, &n, &sizes);
  }
  // A buffer of 0 bytes cannot be made; a driver that sizes nothing cannot build either.
  if (sizes.accelerationStructureSize == 0) throw std::system_error(GraphicsErrc::UnsupportedExtension);

  data =
      dx.allocator.alloc(nullptr, sizes.accelerationStructureSize, MemUsage::AsStorage, BufferHeap::Device);

  DSharedPtr<AbstractGraphicsApi::Buffer*> instances;
  // With no instances no buffer is made, and the default-constructed `none` below stands in as the
  // build's source.
  if (count != 0) {
    std::vector<VkAccelerationStructureInstanceKHR> rec(count);
    for (size_t i = 0; i < count; ++i)
      rec[i] =
          instanceRecord(inst[i], static_cast<const VAccelerationStructure*>(as[i])->toDeviceAddress(dx));
    instances = DSharedPtr<AbstractGraphicsApi::Buffer*>(new VBuffer(dx.allocator.alloc(
        nullptr, instanceBytes(count), MemUsage::Transfer | MemUsage::StorageBuffer, BufferHeap::Upload)));
    instances->update(rec.data(), 0, instanceBytes(count));
  }
  DSharedPtr<AbstractGraphicsApi::Buffer*> scratch(new VBuffer(dx.data->allocStagingMemory(
      nullptr, sizes.buildScratchSize, MemUsage::ScratchBuffer, BufferHeap::Device)));

  impl = VAccelerationStructure::create(dx, data, sizes.accelerationStructureSize,
                                        VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
  // A constructor that throws never reaches its own destructor, so the handle has to be destroyed
  // here. The members are unwound afterwards, which keeps the storage in `data` alive until the
  // handle over it is gone.
  try {
    const VBuffer none;
    auto cmd = dx.data->get();
    cmd->begin(SyncHint::NoPendingReads);
    // The local references end with the constructor, possibly before the GPU has run the build;
    // the command buffer therefore holds the scratch and instance buffers.
    cmd->hold(scratch);
    if (instances) cmd->hold(instances);
    const AbstractGraphicsApi::Buffer& src =
        instances ? static_cast<const AbstractGraphicsApi::Buffer&>(*instances) : none;
    cmd->buildTlas(impl, data, src, n, *scratch);
    cmd->end();
    VAccelerationStructure::submitHoldingSelf(dx, cmd, *this);
  } catch (...) {
    dx.vkDestroyAccelerationStructure(dx.device.impl, impl, nullptr);
    throw;
  }
}

VTopAccelerationStructure::~VTopAccelerationStructure() {
  // Cached bindless sets naming this structure must not outlive it.
  owner.bindless.notifyDestroy(this);
  if (impl != VK_NULL_HANDLE) owner.vkDestroyAccelerationStructure(owner.device.impl, impl, nullptr);
}

VkGeometryInstanceFlagsKHR VTopAccelerationStructure::instanceFlags(RtInstanceFlags flags) {
  const auto f                 = uint32_t(flags);
  // One of the two force bits is set in every case, never both, as Vulkan forbids the pair.
  // Instances thus override the opacity of their geometry, and opaque is the default.
  VkGeometryInstanceFlagsKHR r = (f & uint32_t(RtInstanceFlags::NonOpaque)) != 0
                                     ? VK_GEOMETRY_INSTANCE_FORCE_NO_OPAQUE_BIT_KHR
                                     : VK_GEOMETRY_INSTANCE_FORCE_OPAQUE_BIT_KHR;
  if ((f & uint32_t(RtInstanceFlags::CullDisable)) != 0)
    r |= VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR;
  if ((f & uint32_t(RtInstanceFlags::CullFlip)) != 0) r |= VK_GEOMETRY_INSTANCE_TRIANGLE_FLIP_FACING_BIT_KHR;
  return r;
}

VkAccelerationStructureInstanceKHR VTopAccelerationStructure::instanceRecord(const RtInstance& inst,
                                                                             VkDeviceAddress blas) {
  VkAccelerationStructureInstanceKHR r{};
  const float* m = inst.mat.data();
  // The engine matrix is read column by column and Vulkan's is stored by rows. The x translation
  // in m[12] (column 3, row 0) lands in matrix[0][3]; the fourth row is dropped.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) r.transform.matrix[row][col] = m[4 * col + row];
  // The custom index is a 24-bit field, so ids that differ only above bit 23 look the same to
  // shaders: 0x1000005 becomes 5.
  r.instanceCustomIndex                    = inst.id & 0xFFFFFFu;
  r.mask                                   = inst.mask;
  r.instanceShaderBindingTableRecordOffset = 0;
  r.flags                                  = instanceFlags(inst.flags) & 0xFFu;
  r.accelerationStructureReference         = blas;
  return r;
}

void VTopAccelerationStructure::describeBuild(Build& out, VkAccelerationStructureKHR dst,
                                              VkDeviceAddress instances, uint32_t count,
                                              VkDeviceAddress scratch) {
  out.geometry              = {};
  out.geometry.sType        = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
  out.geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
  out.geometry.flags        = 0;
  auto& in                  = out.geometry.geometry.instances;
  in.sType                  = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
  in.arrayOfPointers        = VK_FALSE;
  in.data.deviceAddress     = count == 0 ? 0 : instances;

  out.info       = {};
  out.info.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
  out.info.type  = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
  // These flags also enter the size query, so changing them can change the storage and scratch
  // sizes.
  out.info.flags = VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR |
                   VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
  out.info.mode                      = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
  out.info.dstAccelerationStructure  = dst;
  out.info.geometryCount             = 1;
  out.info.pGeometries               = &out.geometry;
  out.info.scratchData.deviceAddress = scratch;

  out.range                 = {};
  // For a top level a primitive is an instance, so the instance count goes here while
  // geometryCount stays 1.
  out.range.primitiveCount  = count;
  out.range.primitiveOffset = 0;
  out.range.firstVertex     = 0;
  out.range.transformOffset = 0;
}

}  // namespace Vantor::Detail
