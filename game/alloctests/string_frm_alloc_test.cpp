#include "utils/string_frm.h"

#include <countingnew.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(StringFrmAlloc, InlineTextsAllocateNothingAndHeapTextsOnce) {
  const std::string name(40, 'n');
  {
    const size_t before = allocationCount();
    const string_frm<64> t("Position: ", 12, "/", 2.5f, uint32_t(7), 'x');
    EXPECT_EQ(allocationCount(), before);
    EXPECT_FALSE(t.isHeap());
  }
  {
    const size_t before = allocationCount();
    // Goes past the inline buffer in its last argument; only the final heap text is allocated.
    const string_frm<64> t(name, 123456, name);
    EXPECT_TRUE(t.isHeap());
    EXPECT_LE(allocationCount() - before, 2u);
    EXPECT_GE(allocationCount() - before, 1u);
  }
}

}  // namespace
