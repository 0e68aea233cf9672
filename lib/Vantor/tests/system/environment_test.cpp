#include <Vantor/system/environment.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(Environment, DefaultSetsAnUnsetVariableAndKeepsASetOne) {
  // A name nothing else sets, so the first call finds it unset on every system.
  const char* name = "VANTOR_ENVIRONMENT_TEST_DEFAULT";
  ASSERT_EQ(std::getenv(name), nullptr);
  Vantor::Environment::setDefault(name, "first");
  ASSERT_NE(std::getenv(name), nullptr);
  EXPECT_EQ(std::string(std::getenv(name)), "first");
  Vantor::Environment::setDefault(name, "second");
  EXPECT_EQ(std::string(std::getenv(name)), "first");
}

}  // namespace
