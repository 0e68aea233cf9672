#include "utils/fileutil.h"

#include <game_kit/gamefolder.h>
#include <skarda_kit/host_folder.h>

#include <gtest/gtest.h>

// On a file system that tells letter cases apart, as Linux's do, a name in another case is another
// file, found only by the scan.
namespace {

using Vantor::Dir;

std::u16string u16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

TEST(FileUtilExists, FilesAndFoldersButNeverThrows) {
  skarda_kit::HostFolder h;
  h.file("a.txt", "x").dir("sub").link("dangling", "nowhere");
  const std::string root = h.path().string() + "/";
  struct Case {
    std::string rel;
    bool expected;
  } cases[] = {
      {"a.txt", true},     {"sub", true},          {"sub/", true},
      {"missing", false},  {"a.txt/below", false}, {"no/such/parent", false},
      {"dangling", false},
  };
  for (auto& c : cases) EXPECT_EQ(FileUtil::exists(u16(root + c.rel)), c.expected) << c.rel;
  EXPECT_FALSE(FileUtil::exists(u""));
  EXPECT_FALSE(FileUtil::exists(std::u16string(5000, u'a')));
}

TEST(FileUtilSegment, TakesTheSpellingOnDiskForTheWantedKind) {
  skarda_kit::HostFolder h;
  h.dir("_work").file("readme.TXT", "").dir("Mixed").file("mixed", "").dir("ÄBC");
  const std::u16string root = u16(h.path().string() + "/");
  struct Case {
    std::u16string segment;
    Dir::FileType type;
    std::u16string expected;
  } cases[] = {
      {u"_WORK", Dir::FT_Dir, u"_work/"},
      // asked as a file, the folder _work does not count
      {u"_WORK", Dir::FT_File, u"_WORK"},
      {u"README.txt", Dir::FT_File, u"readme.TXT"},
      // an existing spelling is kept whatever it names
      {u"mixed", Dir::FT_Dir, u"mixed/"},
      {u"Mixed", Dir::FT_File, u"Mixed"},
      {u"MIXED", Dir::FT_Dir, u"Mixed/"},
      {u"MIXED", Dir::FT_File, u"mixed"},
      // no ASCII folding of other letters
      {u"\u00e4bc", Dir::FT_Dir, u"\u00e4bc/"},
      {u"\u00c4BC", Dir::FT_Dir, u"\u00c4BC/"},
      {u"\u00c4bc", Dir::FT_Dir, u"\u00c4BC/"},
      {u"absent", Dir::FT_Dir, u"absent/"},
  };
  for (auto& c : cases)
    EXPECT_EQ(FileUtil::caseInsensitiveSegment(root, c.segment, c.type), root + c.expected)
        << std::string(c.segment.begin(), c.segment.end());
}

TEST(FileUtilSegment, TheLastMatchListedWins) {
  skarda_kit::HostFolder h;
  h.dir("data").dir("DATA").dir("Data1");
  const std::u16string root = u16(h.path().string() + "/");
  // Which of the two the system lists last is its business; the result is one of them, and stable.
  std::u16string last;
  Vantor::Dir::scan(root, [&](const std::u16string& n, Dir::FileType) {
    if (n == u"data" || n == u"DATA") last = n;
  });
  EXPECT_EQ(FileUtil::caseInsensitiveSegment(root, u"dAtA", Dir::FT_Dir), root + last + u"/");
}

TEST(FileUtilNestedPath, FoldersThenTheLastOfTheGivenKind) {
  game_kit::GameFolder g(
      {.work = "_WORK", .workData = "data", .scripts = "SCRIPTS_en", .compiled = "_Compiled"});
  g.file("_WORK/data/_work", "a file named like a folder");
  const std::u16string root = g.root16();
  struct Case {
    std::initializer_list<std::u16string_view> segments;
    Dir::FileType type;
    std::u16string expected;
  };
  const Case cases[] = {
      {{}, Dir::FT_Dir, u""},
      {{u"_work", u"Data", u"Scripts_EN", u"_compiled"}, Dir::FT_Dir, u"_WORK/data/SCRIPTS_en/_Compiled/"},
      {{u"_work", u"Data", u"Scripts_EN"}, Dir::FT_File, u"_WORK/data/Scripts_EN"},
      // an equal segment earlier in the list is still a folder
      {{u"_work", u"data", u"_work"}, Dir::FT_File, u"_WORK/data/_work"},
      {{u"_work", u"_work"}, Dir::FT_Dir, u"_WORK/_work/"},
      // after a miss the later segments keep their spelling
      {{u"nothing", u"data", u"Scripts_EN"}, Dir::FT_Dir, u"nothing/data/Scripts_EN/"},
  };
  for (auto& c : cases) EXPECT_EQ(FileUtil::nestedPath(root, c.segments, c.type), root + c.expected);
}

}  // namespace
