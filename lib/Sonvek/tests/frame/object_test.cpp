/*
 * Checks the create, retain and release rules shared by segments, styles, bands and DLS
 * collections. Each type's functions are wrapped in an ObjectCalls working on void pointers, so a
 * single loop can put all four through the same steps. Separate tests cover what differs: the
 * warning for a null segment and the count that DmDls_release returns.
 */
#include <sonvek/dls.h>
#include <sonvek/segment.h>
#include <sonvek/style.h>
#include <sonvek_kit/logcapture.h>
#include <sonvek_kit/testheap.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using sonvek_kit::LogCapture;
using sonvek_kit::ScopedAllocationFailure;
using sonvek_kit::TestHeap;

// The create/retain/release convention, the same for every counted object.
struct ObjectCalls {
  std::string name;
  std::function<DmResult(void**)> create;
  std::function<void*(void*)> retain;
  std::function<void(void*)> release;
  std::function<uint64_t(void*)> count;
  size_t size;
};

// T is named explicitly by the callers, because it cannot be deduced from a lambda passed as a
// std::function. The release parameter is a std::function so that DmDls_release, which returns a
// count, can be adapted.
template <typename T>
ObjectCalls calls(std::string name, DmResult (*create)(T**), T* (*retain)(T*),
                  std::function<void(T*)> release) {
  return {name,
          [create](void** out) { return create(reinterpret_cast<T**>(out)); },
          [retain](void* p) -> void* { return retain(static_cast<T*>(p)); },
          [release](void* p) { release(static_cast<T*>(p)); },
          [](void* p) { return static_cast<T*>(p)->reference_count; },
          sizeof(T)};
}

std::vector<ObjectCalls> allObjects() {
  return {
      calls<DmSegment>("DmSegment", DmSegment_create, DmSegment_retain, DmSegment_release),
      calls<DmStyle>("DmStyle", DmStyle_create, DmStyle_retain, DmStyle_release),
      calls<DmBand>("DmBand", DmBand_create, DmBand_retain, DmBand_release),
      calls<DmDls>("DmDls", DmDls_create, DmDls_retain, [](DmDls* d) { DmDls_release(d); }),
  };
}

// Runs from creation to the last release for each type; SCOPED_TRACE adds the type's name to a
// failure inside the loop.
TEST(DmObjects, FollowTheCreateRetainReleaseConvention) {
  for (const ObjectCalls& object : allObjects()) {
    SCOPED_TRACE(object.name);
    EXPECT_EQ(object.create(nullptr), DmResult_INVALID_ARGUMENT);
    void* made = reinterpret_cast<void*>(1);
    {
      ScopedAllocationFailure fail(1);
      EXPECT_EQ(object.create(&made), DmResult_MEMORY_EXHAUSTED);
    }
    int64_t live = TestHeap::liveBlocks();
    ASSERT_EQ(object.create(&made), DmResult_SUCCESS);
    EXPECT_EQ(object.count(made), 1u);
    const auto* bytes = static_cast<const uint8_t*>(made);
    // Starts behind the first eight bytes, where the count of 1 sits. The rest must be zero, so a
    // create that sets a non-zero default would fail here.
    for (size_t i = sizeof(uint64_t); i < object.size; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(object.retain(made), made);
    EXPECT_EQ(object.count(made), 2u);
    // Two references exist now, so this release must leave the object readable and only the next
    // one may free it.
    object.release(made);
    EXPECT_EQ(object.count(made), 1u);
    object.release(made);
    EXPECT_EQ(TestHeap::liveBlocks(), live) << "the last release frees the object";
    EXPECT_EQ(object.retain(nullptr), nullptr);
  }
}

TEST(DmObjects, ReleaseOfNullDoesNothingButWarnsForSegments) {
  // The quiet releases come first, so the log is known to be empty and the single line can only
  // stem from the segment.
  LogCapture log;
  DmStyle_release(nullptr);
  DmBand_release(nullptr);
  EXPECT_EQ(DmDls_release(nullptr), 0u);
  EXPECT_TRUE(log.lines().empty());
  DmSegment_release(nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmSegment: NULL passed to `DmSegment_release`"));
}

TEST(DmObjects, DlsReleaseReturnsTheRemainingCount) {
  DmDls* dls = nullptr;
  ASSERT_EQ(DmDls_create(&dls), DmResult_SUCCESS);
  // Create and two retains make three references, so the releases return 2, 1 and 0; after the
  // last, the pointer must not be used.
  DmDls_retain(dls);
  DmDls_retain(dls);
  EXPECT_EQ(DmDls_release(dls), 2u);
  EXPECT_EQ(DmDls_release(dls), 1u);
  EXPECT_EQ(DmDls_release(dls), 0u);
}

}  // namespace
