/*
 * Checks how mesh and instance descriptions turn into the Vulkan structures for building ray
 * tracing acceleration structures. The first two tests follow index counts and addresses into the
 * ranges, geometries and build info of a bottom-level build. The other two follow an instance into
 * its packed record, and an instance count into a top-level build. The inputs are plain numbers
 * and made-up handles, and the results are compared field by field, so no device is created here.
 */
#include <Vantor/gapi/vulkan/vblasbuildctx.h>
#include <Vantor/gapi/vulkan/vtopaccelerationstructure.h>

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

TEST(BlasBuildCtx, RangesCountWholeTrianglesAndOffsetTheFirstIndexInBytes) {
  // iboSz and ioffset count indices, while the expected offset is in bytes. With 36 indices from
  // index 6 there are 36 / 3 = 12 triangles, at byte 6 * 4 = 24 for i32 and 6 * 2 = 12 for i16. A
  // partial triangle is dropped: 38 indices still give 12, and 2 give none.
  struct Case {
    size_t iboSz, ioffset;
    IndexClass icls;
    uint32_t triangles, offset;
  };
  const Case cases[] = {
      {36, 6, IndexClass::i32, 12, 24},
      {36, 6, IndexClass::i16, 12, 12},
      {38, 0, IndexClass::i32, 12, 0},
      {2, 5, IndexClass::i16, 0, 10},
  };
  for (const Case& c : cases) {
    // Packs the row into one number for the failure message: the first row traces as 36060 plus
    // the value of its index class.
    SCOPED_TRACE(c.iboSz * 1000 + c.ioffset * 10 + size_t(c.icls));
    const auto r = VBlasBuildCtx::rangeOf(c.iboSz, c.ioffset, c.icls);
    EXPECT_EQ(r.primitiveCount, c.triangles);
    EXPECT_EQ(r.primitiveOffset, c.offset);
    EXPECT_EQ(r.firstVertex, 0u);
    EXPECT_EQ(r.transformOffset, 0u);
  }
}

TEST(BlasBuildCtx, GeometriesDescribeOpaqueTrianglesOfOneBuild) {
  VBlasBuildCtx ctx;
  ctx.pushGeometry(0x1000, 24, 36, 0x2000, 36, 6, IndexClass::i32);
  ctx.pushGeometry(0x3000, 8, 12, 0x4000, 9, 0, IndexClass::i16);
  ASSERT_EQ(ctx.geometry.size(), 2u);
  // The second geometry has 9 indices, hence 3 triangles. These counts run parallel to geometry
  // and ranges.
  EXPECT_EQ(ctx.maxPrimitiveCounts, (std::vector<uint32_t>{12, 3}));
  EXPECT_EQ(ctx.ranges[0].primitiveOffset, 24u);

  const auto& g = ctx.geometry[0];
  EXPECT_EQ(g.geometryType, VK_GEOMETRY_TYPE_TRIANGLES_KHR);
  EXPECT_EQ(g.flags, VkGeometryFlagsKHR(VK_GEOMETRY_OPAQUE_BIT_KHR));
  const auto& t = g.geometry.triangles;
  EXPECT_EQ(t.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR);
  EXPECT_EQ(t.vertexFormat, VK_FORMAT_R32G32B32_SFLOAT);
  EXPECT_EQ(t.vertexData.deviceAddress, 0x1000u);
  EXPECT_EQ(t.vertexStride, 36u);
  EXPECT_EQ(t.maxVertex, 24u);
  EXPECT_EQ(t.indexType, VK_INDEX_TYPE_UINT32);
  // The first index is in the range, not in the address.
  EXPECT_EQ(t.indexData.deviceAddress, 0x2000u);
  EXPECT_EQ(t.transformData.deviceAddress, 0u);
  EXPECT_EQ(ctx.geometry[1].geometry.triangles.indexType, VK_INDEX_TYPE_UINT16);

  const auto info = ctx.buildInfo(VkAccelerationStructureKHR(uintptr_t(0x77)), 0x9000);
  EXPECT_EQ(info.type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
  EXPECT_EQ(info.flags,
            VkBuildAccelerationStructureFlagsKHR(VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR));
  EXPECT_EQ(info.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
  EXPECT_EQ(info.geometryCount, 2u);
  // The info borrows the context's array instead of copying it, so ctx must stay alive and
  // unchanged while the info is in use.
  EXPECT_EQ(info.pGeometries, ctx.geometry.data());
  EXPECT_EQ(info.ppGeometries, nullptr);
  EXPECT_EQ(info.dstAccelerationStructure, VkAccelerationStructureKHR(uintptr_t(0x77)));
  EXPECT_EQ(info.scratchData.deviceAddress, 0x9000u);
}

TEST(TopAccelerationStructure, InstanceRecordTakesRowsIdMaskFlagsAndTheBottomLevel) {
  float cm[16];
  // Each element holds its own position, so a transposed copy would show: row 1, column 2 of the
  // record must be 4 * 2 + 1 = 9.
  for (int i = 0; i < 16; ++i) cm[i] = float(i);
  RtInstance inst;
  inst.mat  = Matrix4x4(cm);
  inst.id   = 0xABCDEF12u;
  inst.mask = 0x5A;
  auto r    = VTopAccelerationStructure::instanceRecord(inst, 0xDEAD0000ull);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(r.transform.matrix[row][col], float(4 * col + row)) << row << col;
  // The custom index is a 24-bit field that shares a 32-bit word with the mask, so the top byte
  // 0xAB is cut off and must not leak into the mask.
  EXPECT_EQ(r.instanceCustomIndex, 0xCDEF12u);
  EXPECT_EQ(r.mask, 0x5Au);
  EXPECT_EQ(r.instanceShaderBindingTableRecordOffset, 0u);
  EXPECT_EQ(r.accelerationStructureReference, 0xDEAD0000ull);

  RtInstance moved;
  moved.mat.translate(5, 6, 7);
  r = VTopAccelerationStructure::instanceRecord(moved, 0);
  EXPECT_EQ(r.transform.matrix[0][3], 5.f);
  EXPECT_EQ(r.transform.matrix[1][3], 6.f);
  EXPECT_EQ(r.transform.matrix[2][3], 7.f);
  EXPECT_EQ(r.transform.matrix[0][0], 1.f);
  EXPECT_EQ(r.transform.matrix[2][2], 1.f);
  EXPECT_EQ(r.transform.matrix[0][1], 0.f);

  struct Case {
    uint8_t flags;
    uint32_t vk;
  };
  // Opaqueness is forced one way or the other: without bit 1 the record says opaque, even for
  // flags 0. Bit 2 disables facing culling and bit 4 flips the facing, independently of that
  // choice.
  const Case cases[] = {
      {0, VK_GEOMETRY_INSTANCE_FORCE_OPAQUE_BIT_KHR},
      {1, VK_GEOMETRY_INSTANCE_FORCE_NO_OPAQUE_BIT_KHR},
      {1 | 4,
       VK_GEOMETRY_INSTANCE_FORCE_NO_OPAQUE_BIT_KHR | VK_GEOMETRY_INSTANCE_TRIANGLE_FLIP_FACING_BIT_KHR},
      {2,
       VK_GEOMETRY_INSTANCE_FORCE_OPAQUE_BIT_KHR | VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR},
      {1 | 2 | 4, VK_GEOMETRY_INSTANCE_FORCE_NO_OPAQUE_BIT_KHR |
                      VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR |
                      VK_GEOMETRY_INSTANCE_TRIANGLE_FLIP_FACING_BIT_KHR},
  };
  for (const Case& c : cases) {
    RtInstance i;
    i.flags = RtInstanceFlags(c.flags);
    EXPECT_EQ(VTopAccelerationStructure::instanceRecord(i, 0).flags, c.vk) << int(c.flags);
  }
}

TEST(TopAccelerationStructure, BuildOfNoInstancesReadsNoInstanceData) {
  struct Case {
    uint32_t count;
    VkDeviceAddress given, used;
    size_t bytes;
  };
  // With a count of zero the given address 0x1000 is replaced by 0. Three instances keep it and
  // take 3 * 64 = 192 bytes.
  const Case cases[] = {{0, 0x1000, 0, 0}, {0, 0, 0, 0}, {3, 0x1000, 0x1000, 192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Filled in place because info.pGeometries points at the geometry inside the same object; a
    // copy of b would still point into the original.
    VTopAccelerationStructure::Build b;
    VTopAccelerationStructure::describeBuild(b, VK_NULL_HANDLE, c.given, c.count, 0x5000);
    EXPECT_EQ(b.geometry.geometryType, VK_GEOMETRY_TYPE_INSTANCES_KHR);
    EXPECT_EQ(b.geometry.flags, 0u);
    EXPECT_EQ(b.geometry.geometry.instances.arrayOfPointers, VK_FALSE);
    EXPECT_EQ(b.geometry.geometry.instances.data.deviceAddress, c.used);
    EXPECT_EQ(b.info.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
    EXPECT_EQ(b.info.flags, VkBuildAccelerationStructureFlagsKHR(
                                VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR |
                                VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR));
    EXPECT_EQ(b.info.geometryCount, 1u);
    EXPECT_EQ(b.info.pGeometries, &b.geometry);
    EXPECT_EQ(b.info.scratchData.deviceAddress, 0x5000u);
    EXPECT_EQ(b.range.primitiveCount, c.count);
    EXPECT_EQ(b.range.primitiveOffset, 0u);
    EXPECT_EQ(VTopAccelerationStructure::instanceBytes(c.count), c.bytes);
  }
}

}  // namespace
