/*
 * Checks that a name given to Workers::setThreadName reads back cut to at most 63 UTF-16 units,
 * and that a surrogate pair on the border is dropped whole.
 */
#include "utils/workers.h"

#include <Vantor/system/threadname.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(WorkersWindows, ThreadDescriptionsAreCutTo63Characters) {
  const std::string a62(62, 'a');
  struct Case {
    const char* label;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"short", "Workers [15]", "Workers [15]"},
      {"63 kept", std::string(63, 'x'), std::string(63, 'x')},
      {"64 cut", std::string(64, 'x'), std::string(63, 'x')},
      {"100 cut", std::string(100, 'y'), std::string(100, 'y').substr(0, 63)},
      // U+1F600 takes units 63 and 64: the pair goes whole
      {"pair not split", a62 + "\xF0\x9F\x98\x80", a62},
      {"pair kept", std::string(61, 'b') + "\xF0\x9F\x98\x80" + "c",
       std::string(61, 'b') + "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string got;
    // The name is set and read on a fresh thread, so the runner's own name stays as it was; join
    // comes before got is read.
    std::thread t([&] {
      Workers::setThreadName(c.name.c_str());
      got = Vantor::ThreadName::current();
    });
    t.join();
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
