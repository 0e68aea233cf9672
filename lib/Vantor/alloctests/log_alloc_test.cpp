#include "countingnew.h"

#include <Vantor/utility/log.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

using Vantor::Log;

namespace {

// Points stdout at a temporary file for the lifetime of the object and gives back what was written.
class StdoutToFile {
 public:
  StdoutToFile() : file(std::tmpfile()), saved(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fileno(file), STDOUT_FILENO);
  }
  ~StdoutToFile() {
    restore();
    std::fclose(file);
  }
  void restore() {
    if (saved < 0) return;
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;
  }
  std::string text() {
    std::string s;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) s += char(c);
    return s;
  }

 private:
  FILE* file;
  int saved;
};

TEST(LogAllocations, InfoWithMixedArgumentsAndNoCallbackAllocatesNothing) {
  Log::setOutputCallback({});
  const std::string name = "Khorinis";
  int value              = 0;
  StdoutToFile redirect;
  Log::i("warm-up");  // the first line sets up the stream's own buffer
  const auto before = allocationCount();
  Log::i(name, int32_t(-42), 2.5f, static_cast<const void*>(&value), '!');
  const auto allocated = allocationCount() - before;
  redirect.restore();

  EXPECT_EQ(allocated, 0u);
  const std::string text = redirect.text();
  EXPECT_NE(text.find("Khorinis-422.500000"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
