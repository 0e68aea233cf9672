#include <Vantor/system/threadname.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(ThreadName, ANameSetOnAThreadReadsBackOnIt) {
  // Short enough for every system's limit; UTF-8 beyond ASCII, as Windows takes it through UTF-16.
  const char* names[] = {"Sound feeder", "Kl\xC3\xA4nge", "Workers [3]"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string before, after;
    std::thread t([&] {
      before = Vantor::ThreadName::current();
      Vantor::ThreadName::setCurrent(name);
      after = Vantor::ThreadName::current();
    });
    t.join();
    EXPECT_NE(before, name);
    EXPECT_EQ(after, name);
  }
}

}  // namespace
