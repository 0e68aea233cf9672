/*
 * Checks the exact texts and fields of the library's exceptions. Parser errors are built in each
 * combination of cause and context and compared with the full message; the file system errors must
 * quote their argument and be catchable through the common base class.
 */
#include <skarda/errors.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {
using skarda::ParserError;

// One row per way to build the error. An empty context means that the error must hold none, which
// differs from holding an empty text.
struct ParserCase {
  const char* label;
  std::function<ParserError()> make;
  const char* message;
  std::optional<std::string> context;
  bool has_cause;
};

TEST(ParserError, BuildsEachFormExactly) {
  // Some of the factories below capture this by reference, so it has to outlive the table.
  const std::runtime_error cause("bad magic");
  const ParserCase cases[] = {
      {"type only",
       [] { return ParserError("texture"); },
       "failed parsing resource of type texture",
       {},
       false},
      {"context", [] { return ParserError("texture", "invalid signature"); },
       "failed parsing resource of type texture [context: invalid signature]", "invalid signature", false},
      {"cause",
       [&] { return ParserError("ReadArchive", cause); },
       "failed parsing resource of type ReadArchive due to [bad magic]",
       {},
       true},
      {"cause and context", [&] { return ParserError("ReadArchive", cause, "object 3"); },
       "failed parsing resource of type ReadArchive due to [bad magic] [context: object 3]", "object 3",
       true},
      {"texts inserted unchanged", [] { return ParserError("a\"b", "[x]"); },
       "failed parsing resource of type a\"b [context: [x]]", "[x]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ParserError e = c.make();
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.context, c.context);
    EXPECT_EQ(e.cause.has_value(), c.has_cause);
  }
  const ParserError e("archive_reader", cause);
  EXPECT_EQ(e.resource_type, "archive_reader");
}

TEST(VfsErrors, MessagesQuoteTheirArgument) {
  // The temporary error lives until the end of the full expression, so the pointer from what() is
  // still valid during the comparison.
  EXPECT_STREQ(skarda::VfsNotFoundError("/_work").what(), "not found: \"/_work\"");
  EXPECT_STREQ(skarda::VfsFileExistsError("a.txt").what(), "file exists: \"a.txt\"");
  EXPECT_STREQ(skarda::VfsBrokenDiskError("XYZ").what(), "VFS disk signature not recognized: \"XYZ\"");
  EXPECT_STREQ(skarda::VfsBrokenDiskError::damaged_catalogue("entry 3 loops").what(),
               "VFS disk catalogue damaged: \"entry 3 loops\"");

  // Caught by the library's base as well as by the standard one.
  try {
    throw skarda::VfsNotFoundError("x");
  } catch (const skarda::Error& e) {
    EXPECT_EQ(e.message, "not found: \"x\"");
  }
}
}  // namespace
