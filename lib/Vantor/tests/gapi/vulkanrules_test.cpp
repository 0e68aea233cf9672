/*
 * Checks rules of the Vulkan backend that work on plain values: mapping results to exceptions,
 * parsing the capability mask, picking memory types and buffer flags, aligning mapped ranges, and
 * choosing layers, extensions and devices. The functions are called directly with made-up
 * properties, mostly from tables whose row name or index is printed on failure. Some tests touch
 * state that outlives a call: the mask override, the log callback and the id counter. The first
 * two are reset at the end of use, and the id test compares only with the first id it draws.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>
#include <Vantor/gapi/vulkan/vallocator.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vulkanapi_impl.h>
#include <Vantor/utility/log.h>
#include <vantor_kit/surfaceextension.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

TEST(VkAssert, ResultsMapToTheEnginesExceptions) {
  EXPECT_NO_THROW(vkAssert(VK_SUCCESS));
  EXPECT_THROW(vkAssert(VK_ERROR_OUT_OF_HOST_MEMORY), std::bad_alloc);
  EXPECT_THROW(vkAssert(VK_ERROR_DEVICE_LOST), DeviceLostException);
  // A plain EXPECT_THROW could not look at the error code, so the exception is caught here.
  // ADD_FAILURE covers the case where nothing is thrown.
  try {
    vkAssert(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    ADD_FAILURE();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::error_code(GraphicsErrc::OutOfVideoMemory));
  }
  // Not ready, timeout and suboptimal are positive status codes in Vulkan, not errors, yet
  // vkAssert throws for them too. A caller for which they are a normal outcome has to handle them
  // before calling it. The text carries the signed decimal value.
  struct Row {
    VkResult r;
    const char* text;
  } rows[] = {{VK_NOT_READY, "Engine internal error. VkResult=1"},
              {VK_TIMEOUT, "Engine internal error. VkResult=2"},
              {VK_SUBOPTIMAL_KHR, "Engine internal error. VkResult=1000001003"},
              {VK_ERROR_OUT_OF_DATE_KHR, "Engine internal error. VkResult=-1000001004"},
              {VK_ERROR_INITIALIZATION_FAILED, "Engine internal error. VkResult=-3"}};
  for (auto& r : rows) {
    try {
      vkAssert(r.r);
      ADD_FAILURE() << r.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), r.text);
    }
  }
}

TEST(CapabilityMask, ParsesNamesAndTestsOverrideTheEnvironment) {
  EXPECT_EQ(CapabilityMask::parse(nullptr), 0u);
  EXPECT_EQ(CapabilityMask::parse("props2,dynrendering,sync2"),
            uint32_t(CapabilityMask::Props2 | CapabilityMask::DynRendering | CapabilityMask::Sync2));
  // Blanks around a name are ignored, and an unknown name adds no bit and raises no error.
  EXPECT_EQ(
      CapabilityMask::parse(" robustness2 , debugmarker,hostvisible,bogus"),
      uint32_t(CapabilityMask::Robustness2 | CapabilityMask::DebugMarker | CapabilityMask::HostVisible));
  CapabilityMask::set(CapabilityMask::HostVisible);
  EXPECT_EQ(CapabilityMask::current(), uint32_t(CapabilityMask::HostVisible));
  // Zero is a valid override too, distinct from having none, which is why the test ends with
  // clear() and not with set(0).
  CapabilityMask::set(0);
  EXPECT_EQ(CapabilityMask::current(), 0u);
  CapabilityMask::clear();
}

VkPhysicalDeviceMemoryProperties memory(std::initializer_list<VkMemoryPropertyFlags> types) {
  VkPhysicalDeviceMemoryProperties m{};
  // The count serves as the write index and goes up after each store, so type i is the i-th flag
  // set in the list. The fixed array holds VK_MAX_MEMORY_TYPES entries, and the list must not be
  // longer.
  for (auto t : types) m.memoryTypes[m.memoryTypeCount++].propertyFlags = t;
  return m;
}

TEST(MemoryTypeIndex, ExactMatchFirstThenContainingType) {
  constexpr auto DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  constexpr auto HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  constexpr auto HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  // Type 0 has all three properties, type 1 is device local only, and type 2 is host visible and
  // coherent. Bit i of a row's bits allows type i, so 0x5 leaves types 0 and 2.
  const auto mem    = memory({DL | HV | HC, DL, HV | HC});
  struct Row {
    const char* name;
    uint32_t bits;
    VkMemoryPropertyFlags want;
    VkImageTiling tiling;
    size_t granularity;
    uint32_t mask;
    uint32_t type, heap;
    // An exact match beats an earlier type that merely contains the wanted flags: with 0x7, device
    // local gives type 1, not 0. The expected heap ids fit type * 2, plus 1 for optimal tiling
    // with a granularity above 1, so type 1 gives 2 or 3. Masking host visibility moves type 0 to
    // heap 64 and reports it as not host visible, unless the caller asked for host visible memory.
    // With no match the type is 0xFFFFFFFF.
    bool host;
  } rows[] = {
      {"exact device local", 0x7, DL, VK_IMAGE_TILING_LINEAR, 1, 0, 1, 2, false},
      {"containing when exact not allowed", 0x5, DL, VK_IMAGE_TILING_LINEAR, 1, 0, 0, 0, true},
      {"host visible contained", 0x7, HV, VK_IMAGE_TILING_LINEAR, 1, 0, 0, 0, true},
      {"optimal with granularity", 0x7, DL, VK_IMAGE_TILING_OPTIMAL, 1024, 0, 1, 3, false},
      {"optimal without granularity", 0x7, DL, VK_IMAGE_TILING_OPTIMAL, 1, 0, 1, 2, false},
      {"no match", 0x2, HV, VK_IMAGE_TILING_LINEAR, 1, 0, 0xFFFFFFFF, 0, false},
      {"masked host visibility", 0x1, DL, VK_IMAGE_TILING_LINEAR, 1, CapabilityMask::HostVisible, 0, 64,
       false},
      {"mask keeps asked-for host visibility", 0x1, HV, VK_IMAGE_TILING_LINEAR, 1,
       CapabilityMask::HostVisible, 0, 0, true},
  };
  for (auto& r : rows) {
    auto idx = VDevice::memoryTypeIndex(mem, r.granularity, r.mask, r.bits, r.want, r.tiling);
    EXPECT_EQ(idx.typeId, r.type) << r.name;
    EXPECT_EQ(idx.heapId, r.heap) << r.name;
    EXPECT_EQ(idx.hostVisible, r.host) << r.name;
  }
}

TEST(VAllocatorRules, BufferUsageFlags) {
  struct Row {
    MemUsage usage;
    bool rq, bda;
    VkBufferUsageFlags flags;
  } rows[] = {
      {MemUsage::Transfer, false, false, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT},
      {MemUsage::UniformBuffer, false, false,
       VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
      {MemUsage::StorageBuffer, false, false,
       VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT},
      {MemUsage::StorageBuffer, true, false,
       VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
           VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR},
      {MemUsage::VertexBuffer, false, false, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
      {MemUsage::IndexBuffer, true, false,
       VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
           VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR},
      {MemUsage::ScratchBuffer, false, false, 0},
      {MemUsage::ScratchBuffer, true, false, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
      {MemUsage::AsStorage, false, false, 0},
      {MemUsage::AsStorage, true, false, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR},
      {MemUsage::Indirect, false, false, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT},
      {MemUsage::Initialized, false, true, VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT_KHR},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(VAllocator::bufferUsage(rows[i].usage, rows[i].rq, rows[i].bda), rows[i].flags) << i;
}

TEST(VAllocatorRules, MemoryCandidates) {
  constexpr auto DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  constexpr auto HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  struct Row {
    BufferHeap heap;
    MemUsage usage;
    std::vector<VkMemoryPropertyFlags> want;
  } rows[] = {
      {BufferHeap::Device, MemUsage::StorageBuffer, {DL}},
      {BufferHeap::Upload, MemUsage::UniformBuffer, {DL | HV, HV}},
      {BufferHeap::Upload, MemUsage::StorageBuffer | MemUsage::Transfer, {DL | HV, HV}},
      {BufferHeap::Upload, MemUsage::Transfer | MemUsage::UniformBuffer, {HV}},
      {BufferHeap::Upload, MemUsage::VertexBuffer, {HV}},
      {BufferHeap::Readback, MemUsage::Transfer, {HV}},
      {BufferHeap(7), MemUsage::Transfer, {}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Two slots hold the longest list in the table, and the returned count tells how many of them
    // were filled.
    VkMemoryPropertyFlags out[2] = {};
    const size_t n               = VAllocator::memoryCandidates(rows[i].heap, rows[i].usage, out);
    EXPECT_EQ(std::vector<VkMemoryPropertyFlags>(out, out + n), rows[i].want) << i;
  }
}

TEST(VAllocatorRules, HazardIdsAreSingleBitsRepeatingEvery32) {
  // The counter may already have moved before this test, so the starting bit is not assumed. The
  // loop draws 31 more ids, and the call after it must come round to the first one again. Ids are
  // therefore not unique: two resources 32 draws apart share a bit.
  const NonUniqResId first = VAllocator::nextId();
  for (int i = 1; i < 32; ++i) {
    const NonUniqResId id = VAllocator::nextId();
    EXPECT_EQ(__builtin_popcount(uint32_t(id)), 1);
    EXPECT_NE(id, first);
  }
  EXPECT_EQ(VAllocator::nextId(), first);
  // Buffers used only for vertex, index or uniform data get no hazard id, while transfer, storage
  // and AsStorage buffers do.
  EXPECT_EQ(VAllocator::bufferId(MemUsage::VertexBuffer | MemUsage::IndexBuffer | MemUsage::UniformBuffer),
            I_None);
  for (MemUsage u : {MemUsage::Transfer, MemUsage::StorageBuffer, MemUsage::AsStorage})
    EXPECT_NE(VAllocator::bufferId(u), I_None);
}

TEST(VAllocatorRules, MappedRangesCoverWholeAtoms) {
  struct Row {
    size_t offset, size, atom;
    // Vulkan wants flushed and invalidated ranges of non-coherent memory to be aligned to whole
    // atoms. For offset 100, size 40 and atom 64, the start goes down to 64 and the end, 140, goes
    // up to 192. That maps 128 bytes, with the wanted data 36 bytes in. An atom of 1 changes
    // nothing.
    size_t mapOffset, mapSize, shift;
  } rows[] = {{1, 1, 64, 0, 64, 1}, {64, 64, 64, 64, 64, 0}, {100, 40, 64, 64, 128, 36}, {7, 5, 1, 7, 5, 0}};
  for (auto& r : rows) {
    auto m = VAllocator::alignRange(r.offset, r.size, r.atom);
    EXPECT_EQ(m.offset, r.mapOffset);
    EXPECT_EQ(m.size, r.mapSize);
    EXPECT_EQ(m.shift, r.shift);
  }
}

TEST(VulkanInstanceRules, LayerChoice) {
  using Impl = VulkanApi::Impl;
  // One layer is picked by preference, not by position: the Khronos layer wins though it is listed
  // last, and the older LunarG one is used only in its absence.
  auto both  = Impl::chooseValidationLayers(
       {"VK_LAYER_LUNARG_core_validation", "VK_LAYER_MESA_device_select", "VK_LAYER_KHRONOS_validation"});
  ASSERT_EQ(both.size(), 1u);
  EXPECT_STREQ(both[0], "VK_LAYER_KHRONOS_validation");
  auto lunarg = Impl::chooseValidationLayers({"VK_LAYER_LUNARG_core_validation"});
  ASSERT_EQ(lunarg.size(), 1u);
  EXPECT_STREQ(lunarg[0], "VK_LAYER_LUNARG_core_validation");
  EXPECT_TRUE(Impl::chooseValidationLayers({"VK_LAYER_MESA_overlay"}).empty());
}

TEST(VulkanInstanceRules, ExtensionsInOrder) {
  // Copies into std::string so that vectors compare by text. Comparing vectors of const char*
  // would compare addresses.
  auto names = [](std::vector<const char*> v) { return std::vector<std::string>(v.begin(), v.end()); };
  EXPECT_EQ(names(VulkanApi::Impl::instanceExtensions(false)),
            (std::vector<std::string>{"VK_EXT_debug_report", "VK_KHR_surface",
                                      vantor_kit::platformSurfaceExtension()}));
  EXPECT_EQ(names(VulkanApi::Impl::instanceExtensions(true)).back(),
            "VK_KHR_get_physical_device_properties2");
}

TEST(VulkanInstanceRules, SuitableDevicesAndNames) {
  auto ext = [](std::initializer_list<const char*> names) {
    std::vector<VkExtensionProperties> v;
    for (auto* n : names) {
      VkExtensionProperties e{};
      // The name must fit the fixed extensionName array, terminator included.
      std::strcpy(e.extensionName, n);
      v.push_back(e);
    }
    return v;
  };
  struct Row {
    std::vector<VkExtensionProperties> ext;
    uint32_t family;
    // Suitability needs both the swapchain extension and a real queue family. The second row lacks
    // the extension, and the third has it but no family.
    bool ok;
  } rows[] = {{ext({"VK_KHR_maintenance1", "VK_KHR_swapchain"}), 0, true},
              {ext({"VK_KHR_maintenance1"}), 0, false},
              {ext({"VK_KHR_swapchain"}), VDevice::NoFamily, false},
              {{}, 0, false}};
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(VulkanApi::Impl::isSuitable(rows[i].ext, rows[i].family), rows[i].ok) << i;

  char name[256] = "llvmpipe (LLVM 15.0.6, 256 bits)";
  EXPECT_TRUE(VulkanApi::Impl::nameMatches("", name));
  EXPECT_TRUE(VulkanApi::Impl::nameMatches("llvmpipe (LLVM 15.0.6, 256 bits)", name));
  // The name must match whole and with the same case, so a prefix, other capitals or a trailing
  // space each fail.
  EXPECT_FALSE(VulkanApi::Impl::nameMatches("llvmpipe", name));
  EXPECT_FALSE(VulkanApi::Impl::nameMatches("LLVMPIPE (LLVM 15.0.6, 256 bits)", name));
  EXPECT_FALSE(VulkanApi::Impl::nameMatches("llvmpipe (LLVM 15.0.6, 256 bits) ", name));
}

// Collects error lines for as long as it lives. The callback holds a pointer to this object, so
// the destructor has to unregister it before the members go away. It sets no callback at all and
// does not bring back an earlier one.
struct LogCapture {
  std::mutex sync;
  std::vector<std::string> lines;
  LogCapture() {
    Log::setOutputCallback([this](Log::Mode m, const char* t) {
      if (m != Log::Error) return;
      // Guards the list in case lines are logged from several threads at once.
      std::lock_guard<std::mutex> g(sync);
      lines.emplace_back(t);
    });
  }
  ~LogCapture() { Log::setOutputCallback(nullptr); }
};

TEST(VulkanInstanceRules, DebugCallbackLogsOneLineExceptForSilencedReports) {
  LogCapture cap;
  auto cb = &VulkanApi::Impl::debugReportCallback;
  struct Row {
    VkDebugReportFlagsEXT flags;
    size_t location;
    int32_t code;
    // The first three reports are dropped although they are flagged as errors or warnings. A
    // report flagged only as a performance warning is dropped with code 0 but logged with code 3,
    // and adding the warning flag gets code 0 logged as well.
    bool logged;
  } rows[] = {
      {VK_DEBUG_REPORT_ERROR_BIT_EXT, 0x1B7C7BE8, 5, false},
      {VK_DEBUG_REPORT_ERROR_BIT_EXT, 0xD5489F8A, 5, false},
      {VK_DEBUG_REPORT_WARNING_BIT_EXT, 0xE3BA022A, 5, false},
      {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, 1, 0, false},
      {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, 1, 3, true},
      {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT, 1, 0, true},
      {VK_DEBUG_REPORT_ERROR_BIT_EXT, 1, 0, true},
  };
  for (auto& r : rows) {
    // Cleared before each report, so the count belongs to one row. The line of the last row stays
    // for the checks after the loop, so that row must be one that is logged.
    cap.lines.clear();
    // The answer is VK_FALSE for dropped and logged reports alike, as VK_TRUE would ask the layer
    // to abort the Vulkan call that caused the report. The object value is the largest 64-bit
    // number, which shows that it is printed unsigned and in full.
    EXPECT_EQ(cb(r.flags, VK_DEBUG_REPORT_OBJECT_TYPE_BUFFER_EXT, 18446744073709551615ull, r.location, r.code,
                 "layer", "bad thing", nullptr),
              VK_FALSE);
    EXPECT_EQ(cap.lines.size(), r.logged ? 1u : 0u) << r.location << " " << r.code;
  }
  ASSERT_EQ(cap.lines.size(), 1u);
  // The text after the prefix is not compared, only required to be there.
  const std::string prefix = "VulkanApi: bad thing object=18446744073709551615, type=9 th:";
  EXPECT_EQ(cap.lines[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(cap.lines[0].size(), prefix.size());
}

}  // namespace
