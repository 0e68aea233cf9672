// Linux keeps the first 15 bytes of a thread's name; the names the game gives stay told apart.
#include "utils/workers.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

namespace {

TEST(Workers, SetThreadNameKeepsFifteenBytes) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"Main thread", "Main thread"},
               {"Loading thread", "Loading thread"},
               {"Workers [15]", "Workers [15]"},
               {"Loading: BVH thread", "Loading: BVH th"},
               {"InstanceStorage upload", "InstanceStorage"}};
  for (auto& c : cases) {
    std::string got;
    std::thread t([&] {
      Workers::setThreadName(c.name);
      char buf[64] = {};
      pthread_getname_np(pthread_self(), buf, sizeof(buf));
      got = buf;
    });
    t.join();
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
