/*
 * Checks the listing of a folder through a callback by gathering the reported names and kinds in a
 * map and comparing it with the expected one. The fixture fills a folder before each of its tests,
 * and UTF-16 names are turned into UTF-8 so that one expected map serves both widths. The
 * remaining tests pin how failure shows: a false result without any callback, or an exception.
 */
#include <Vantor/utility/dir.h>
#include <Vantor/utility/textcodec.h>
#include <vantor_kit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

using Vantor::Dir;
using Vantor::TextCodec;

namespace {

// Pins the numeric values at compile time, so renumbering the enum stops the build.
static_assert(Dir::FT_Dir == 1 && Dir::FT_File == 3);

using Listing = std::map<std::string, Dir::FileType>;

// Two files, one of them with a non-ASCII name, and a sub-folder.
struct DirScanOfFolder : testing::Test {
  vantor_kit::TempDir dir;
  // A map, so the order in which entries are reported does not matter.
  Listing expected;

  void SetUp() override {
    dir.write("a.txt", "alpha");
    dir.write("\xC3\xA4.bin", "beta");
    dir.mkdir("sub");
    // Shows that the scan stays in one folder: this file is absent from the expected map.
    dir.write("sub/inner.txt", "not listed");
    // The two dot entries are part of the result, and callers have to expect them.
    expected = {{".", Dir::FT_Dir},
                {"..", Dir::FT_Dir},
                {"a.txt", Dir::FT_File},
                {"\xC3\xA4.bin", Dir::FT_File},
                {"sub", Dir::FT_Dir}};
  }
};

TEST_F(DirScanOfFolder, Utf8FormsReportEveryEntryWithItsKind) {
  Listing seen;
  // The map would hide an entry reported twice, so the calls are counted as well: five entries,
  // five calls.
  int calls    = 0;
  auto collect = [&](const std::string& name, Dir::FileType kind) {
    seen[name] = kind;
    ++calls;
  };
  EXPECT_TRUE(Dir::scan(dir.path().c_str(), collect));
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(calls, 5);

  // The callback writes into the same map again; old entries would hide ones missing from the
  // second scan.
  seen.clear();
  EXPECT_TRUE(Dir::scan(dir.path(), collect));
  EXPECT_EQ(seen, expected);
}

TEST_F(DirScanOfFolder, Utf16FormsReportEveryEntryWithItsKind) {
  Listing seen;
  auto collect = [&](const std::u16string& name, Dir::FileType kind) {
    seen[TextCodec::toUtf8(name)] = kind;
  };
  const std::u16string path = TextCodec::toUtf16(dir.path());
  EXPECT_TRUE(Dir::scan(path.c_str(), collect));
  EXPECT_EQ(seen, expected);

  seen.clear();
  EXPECT_TRUE(Dir::scan(path, collect));
  EXPECT_EQ(seen, expected);
}

TEST_F(DirScanOfFolder, LinksCountAsWhatTheyPointTo) {
  // Windows tells a link to a folder from a link to a file when it is made, and a broken one is
  // a file link there.
  try {
    // The target is relative to the link's own folder, so the current directory plays no part.
    std::filesystem::create_directory_symlink("sub", dir.file("to-sub"));
    std::filesystem::create_symlink("a.txt", dir.file("to-a"));
    std::filesystem::create_symlink("nowhere", dir.file("broken"));
  } catch (const std::filesystem::filesystem_error& e) {
    // MinGW's standard library makes no links.
    if (e.code() == std::errc::function_not_supported) GTEST_SKIP() << e.what();
    // Any other error is a real failure and must not turn into a skip.
    throw;
  }
  Listing seen;
  EXPECT_TRUE(Dir::scan(dir.path(), [&](const std::string& name, Dir::FileType kind) { seen[name] = kind; }));
  // A name that was not reported is inserted here with the value 0, which is neither kind, so a
  // missing link fails too.
  EXPECT_EQ(seen["to-sub"], Dir::FT_Dir);
  EXPECT_EQ(seen["to-a"], Dir::FT_File);
  EXPECT_EQ(seen["broken"], Dir::FT_File);
}

TEST_F(DirScanOfFolder, NamesThatAreNotUtf8AreLeftOut) {
  try {
    // The byte FF occurs nowhere in valid UTF-8.
    dir.write("\xFF.bin", "");
  } catch (const std::filesystem::filesystem_error& e) {
    // Where names are UTF-16 (Windows), no name is made of bytes that are not UTF-8.
    if (e.code() == std::errc::illegal_byte_sequence) GTEST_SKIP() << e.what();
    throw;
  }
  Listing seen8;
  EXPECT_TRUE(
      Dir::scan(dir.path(), [&](const std::string& name, Dir::FileType kind) { seen8[name] = kind; }));
  // One unreadable name does not fail the scan: it returns true and reports the other entries.
  EXPECT_EQ(seen8, expected);
  Listing seen16;
  EXPECT_TRUE(Dir::scan(TextCodec::toUtf16(dir.path()), [&](const std::u16string& name, Dir::FileType kind) {
    seen16[TextCodec::toUtf8(name)] = kind;
  }));
  EXPECT_EQ(seen16, expected);
}

TEST(DirScan, MissingOrUnnamedFolderFailsWithoutCallback) {
  vantor_kit::TempDir dir;
  const std::string missing = dir.file("missing");
  const std::string aFile   = dir.write("file.txt", "x");
  int calls                 = 0;
  auto count8               = [&](const std::string&, Dir::FileType) { ++calls; };
  auto count16              = [&](const std::u16string&, Dir::FileType) { ++calls; };

  // A missing folder, a file, an empty path and malformed UTF-8 all fail alike, in the string form
  // and the pointer form.
  for (const std::string& path : {missing, aFile, std::string(), std::string("\xFF")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Dir::scan(path, count8));
    EXPECT_FALSE(Dir::scan(path.c_str(), count8));
  }
  // The cast selects the narrow overload, where null gives false; the wide overload throws for
  // null.
  EXPECT_FALSE(Dir::scan(static_cast<const char*>(nullptr), count8));
  EXPECT_FALSE(Dir::scan(TextCodec::toUtf16(missing), count16));
  EXPECT_FALSE(Dir::scan(TextCodec::toUtf16(missing).c_str(), count16));
  EXPECT_EQ(calls, 0);
}

TEST(DirScan, EmptyCallbackAndNullWidePathThrow) {
  vantor_kit::TempDir dir;
  // Calling an empty std::function throws this exception, and even a folder with nothing written
  // to it has its dot entries to report.
  EXPECT_THROW(Dir::scan(dir.path(), std::function<void(const std::string&, Dir::FileType)>()),
               std::bad_function_call);
  EXPECT_THROW(Dir::scan(static_cast<const char16_t*>(nullptr), [](const std::u16string&, Dir::FileType) {}),
               std::logic_error);
}

}  // namespace

namespace {

// The wide form's empty path searches "/*", the root; the UTF-8 form's empty path names nothing.
TEST(DirScan, EmptyWidePathListsTheRoot) {
  bool sawRootFolder = false;
  EXPECT_TRUE(Dir::scan(u"", [&](const std::u16string& name, Dir::FileType kind) {
    // Either name is enough, and the || keeps an earlier hit when later entries arrive.
    if (name == u"tmp" || name == u"usr") sawRootFolder = sawRootFolder || kind == Dir::FT_Dir;
  }));
  EXPECT_TRUE(sawRootFolder);
}

}  // namespace
