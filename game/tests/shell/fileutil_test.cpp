#include "utils/fileutil.h"

#include <skarda_kit/host_folder.h>

#include <gtest/gtest.h>

// Cases that hold on any file system; fileutil_test_posix.cpp has those of one that tells letter
// cases apart, fileutil_test_win32.cpp those of Windows.
namespace {

using Vantor::Dir;

std::u16string u16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

TEST(FileUtilSegment, UnscannableFolderKeepsTheAskedSpelling) {
  skarda_kit::HostFolder h;
  h.file("plain", "x");
  const std::u16string notAFolder = u16(h.path().string() + "/plain/");
  EXPECT_EQ(FileUtil::caseInsensitiveSegment(notAFolder, u"Data", Dir::FT_Dir), notAFolder + u"Data/");
  const std::u16string missing = u16(h.path().string() + "/missing/");
  EXPECT_EQ(FileUtil::caseInsensitiveSegment(missing, u"x", Dir::FT_File), missing + u"x");
}

}  // namespace
