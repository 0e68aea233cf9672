/*
 * Runs InstallDetect against the real program-files folders of the Windows machine. The first test
 * compares the system roots with the process environment; the second makes fake installs there and
 * checks which one is found. FakeInstall removes what it made when each case ends, so the cases
 * can't see one another's folders. Where the game is already installed, or the folders can't be
 * written, the second test skips.
 */
#include "utils/installdetect.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Root   = InstallDetect::Root;

// Loses nothing here, since wchar_t holds a 16-bit UTF-16 unit on Windows.
std::u16string u16(const std::wstring& s) {
  return std::u16string(s.begin(), s.end());
}

// The folder as the process environment names it, which Windows fills from the same settings as
// the shell's folder ids.
std::wstring environmentFolder(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  const DWORD n           = ::GetEnvironmentVariableW(name, value, MAX_PATH);
  // The call returns 0 on failure and, when the buffer is too small, the size it needs, so a count
  // of MAX_PATH or more means that value holds no usable text.
  return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(value, n);
}

// Folders made for a test below a program-files folder; only those it made are removed after.
class FakeInstall {
 public:
  FakeInstall()                              = default;
  // A copy would remove the same folders a second time.
  FakeInstall(const FakeInstall&)            = delete;
  FakeInstall& operator=(const FakeInstall&) = delete;
  ~FakeInstall() {
    std::error_code ec;
    // Passing an error_code keeps a failed removal from throwing out of the destructor.
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove_all(*it, ec);
  }
  // False when the folder cannot be made (a program-files folder takes an administrator's rights).
  bool add(const fs::path& folder) {
    // A folder that was there before is not recorded, so it survives the cleanup.
    if (fs::exists(folder)) return true;
    fs::path existing = folder;
    // Climbs to the nearest ancestor that exists; the comparison with parent_path() ends the loop
    // at a drive's root, which is its own parent.
    while (!existing.empty() && !fs::exists(existing) && existing != existing.parent_path())
      existing = existing.parent_path();
    // Finds the highest folder about to be made, as removing that one takes the rest along. For
    // Veldhaven Interactive/Morrak II in an otherwise empty program-files folder it is Veldhaven
    // Interactive.
    fs::path top = folder;
    while (top.parent_path() != existing) top = top.parent_path();
    std::error_code ec;
    if (!fs::create_directories(folder, ec) || ec) return false;
    made.push_back(top);
    return true;
  }

 private:
  std::vector<fs::path> made;
};

const std::wstring kStore     = L"/Steam/steamapps/common/Morrak II/";
const std::wstring kPublisher = L"/Veldhaven Interactive/Morrak II/";

TEST(InstallDetectWindows, RootsAreTheSystemsProgramFilesFolders) {
  const std::wstring pfiles = environmentFolder(L"ProgramFiles");
  const std::wstring x86    = environmentFolder(L"ProgramFiles(x86)");
  ASSERT_FALSE(pfiles.empty());
  // Windows sets this variable on 64-bit systems only.
  ASSERT_FALSE(x86.empty());
  const auto roots = InstallDetect::systemRoots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].kind, Root::ProgramFiles);
  EXPECT_EQ(roots[1].kind, Root::ProgramFiles);
  // Both spelled as the system spells them, the 64-bit folder first.
  EXPECT_EQ(roots[0].folder, u16(pfiles));
  EXPECT_EQ(roots[1].folder, u16(x86));
  for (const Root& r : roots) {
    const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(r.folder.c_str()));
    // Must come before the directory test: INVALID_FILE_ATTRIBUTES has all bits set and would pass
    // it.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
}

TEST(InstallDetectWindows, FindsAFakeInstallInTheProgramFilesFolders) {
  const std::wstring pfiles = environmentFolder(L"ProgramFiles");
  const std::wstring x86    = environmentFolder(L"ProgramFiles(x86)");
  ASSERT_FALSE(pfiles.empty());
  ASSERT_FALSE(x86.empty());
  // A real install could be found in place of the fake ones and spoil the expected results.
  if (!InstallDetect().detectQ2().empty()) GTEST_SKIP() << "the game is installed on this machine";
  struct Case {
    const char* name;
    std::vector<std::wstring> installs;
    std::wstring expected;
  } cases[] = {
      {"publisher's layout in the 64-bit folder", {pfiles + kPublisher}, pfiles + kPublisher},
      {"store layout before the publisher's", {pfiles + kPublisher, pfiles + kStore}, pfiles + kStore},
      {"32-bit folder when the 64-bit one has none", {x86 + kStore}, x86 + kStore},
      {"64-bit folder first", {x86 + kStore, pfiles + kPublisher}, pfiles + kPublisher},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeInstall fake;
    // Skipping returns from the test, and the destructor of fake still removes what this case had
    // made.
    for (const std::wstring& folder : c.installs)
      if (!fake.add(fs::path(folder))) GTEST_SKIP() << "cannot make a folder in the program-files folders";
    EXPECT_EQ(InstallDetect().detectQ2(), u16(c.expected));
  }
  // Finding nothing now shows that the last case's folders are gone.
  EXPECT_EQ(InstallDetect().detectQ2(), u"");
}

}  // namespace
