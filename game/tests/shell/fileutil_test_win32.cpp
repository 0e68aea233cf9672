#include "utils/fileutil.h"

#include <skarda_kit/host_folder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Vantor::Dir;

std::u16string u16(const std::wstring& s) {
  return std::u16string(s.begin(), s.end());
}

// Windows paths: either separator, names in any letter case, and names beyond the ANSI code page,
// which only the UTF-16 path reaches.
TEST(FileUtilExistsWindows, TheSystemsOwnPathRules) {
  skarda_kit::HostFolder h;
  h.file("a.txt", "x").dir("Sub");
  std::filesystem::create_directory(h.path() / L"\u00c4pfel \u0436\u4e2d");
  std::ofstream(h.path() / L"\u00c4pfel \u0436\u4e2d" / L"\u00df.txt") << "x";
  const std::wstring root = h.path().wstring();
  struct Case {
    std::wstring rel;
    bool expected;
  } cases[] = {
      {L"\\a.txt", true},
      {L"/a.txt", true},
      {L"\\A.TXT", true},
      {L"/sub", true},
      {L"\\SUB\\", true},
      {L"/Sub/../a.txt", true},
      {L"/\u00c4pfel \u0436\u4e2d/\u00df.txt", true},
      {L"/\u00e4pfel \u0436\u4e2d", true},
      {L"/Apfel \u0436\u4e2d", false},
      {L"/a.txt/below", false},
      {L"/missing", false},
  };
  for (auto& c : cases)
    EXPECT_EQ(FileUtil::exists(u16(root + c.rel)), c.expected) << std::string(c.rel.begin(), c.rel.end());
  // the text ends at the view's end, not at a NUL inside it
  EXPECT_FALSE(FileUtil::exists(u16(root + L"/a.txt") + u'\0' + u"x"));
  EXPECT_TRUE(FileUtil::exists(std::u16string_view(u16(root + L"/a.txtx")).substr(0, root.size() + 6)));
}

// The requested spelling exists whatever its case on Windows, so it is kept without a scan.
TEST(FileUtilSegmentWindows, AnySpellingExistsAndIsKept) {
  skarda_kit::HostFolder h;
  h.dir("_work").file("readme.TXT", "");
  const std::u16string root = u16(h.path().wstring() + L"/");
  EXPECT_EQ(FileUtil::caseInsensitiveSegment(root, u"_WORK", Dir::FT_Dir), root + u"_WORK/");
  EXPECT_EQ(FileUtil::caseInsensitiveSegment(root, u"README.txt", Dir::FT_File), root + u"README.txt");
  EXPECT_EQ(FileUtil::nestedPath(root, {u"_Work", u"Readme.txt"}, Dir::FT_File), root + u"_Work/Readme.txt");
}

}  // namespace
