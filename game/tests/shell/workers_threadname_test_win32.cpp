// Windows keeps a thread's name whole, in UTF-16: the names the game gives come back as given.
#include "utils/workers.h"

#include <Vantor/system/threadname.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(Workers, SetThreadNameKeepsTheWholeName) {
  const char* const names[] = {"Main thread", "Workers [15]", "Loading: BVH thread", "InstanceStorage upload",
                               "Laden \xE2\x80\x93 Welt"};
  for (const char* name : names) {
    std::string got;
    std::thread t([&] {
      Workers::setThreadName(name);
      got = Vantor::ThreadName::current();
    });
    t.join();
    if (got.empty()) GTEST_SKIP() << "this Windows keeps no thread names (they came with 10 1607)";
    EXPECT_EQ(got, name);
  }
}

}  // namespace
