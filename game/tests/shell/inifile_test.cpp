/*
 * Checks how IniFile reads, looks up, changes and writes back settings, working on real files in
 * host folders. The constructor does the reading, get and set calls then work on the contents in
 * memory, and flush() writes them out in render()'s layout when the change flag is set. Log
 * captures are created before the IniFile they watch, because the constructor itself can log
 * errors.
 */
#include "utils/inifile.h"

#include <game_kit/childprocess.h>
#include <game_kit/logcapture.h>
#include <skarda_kit/host_folder.h>

#include <Vantor/io/rfile.h>

#include <gtest/gtest.h>

namespace {

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths only.
std::u16string u16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// The folder object goes out of scope on return, so the tests can rely only on what the
// constructor has already read.
IniFile parse(const std::string& text) {
  skarda_kit::HostFolder h;
  h.file("t.ini", text);
  return IniFile(u16((h / "t.ini").string()));
}

// Runs of blanks in a value shrink to one space, and a semicolon after the equals sign ends the
// value: "some   value ; note" reads as "some value". A space ends the key but a tab belongs to
// it, so "Key Name=1" is stored under "Key" and "key\t=1" under "key\t". Of two equal keys the
// first wins.
TEST(IniFileRead, LinesAsTheyAreStored) {
  struct Case {
    const char* text;
    const char* sec;
    const char* key;
    const char* expected;  // null: no such entry
  } cases[] = {
      {"[A]\n; k=1\nk2=2", "A", "k", nullptr},
      {"[A]\n; comment\nk=1", "A", "k", "1"},
      {"[A]\nkey = some   value ; note", "A", "key", "some value"},
      {"[A]\nkey =\t a \t b\t", "A", "key", "a b"},
      {"[A]\nkey", "A", "key", ""},
      {"[A]\nkey\nnext=3", "A", "next", "3"},
      {"[A]\nkey ;note = 5", "A", "key", "5"},
      {"[A]\nKey Name=1", "A", "Key", "1"},
      {"[A]\nKey Name=1", "A", "Key Name", nullptr},
      {"[ GAME ]\nk=1", "GAME", "k", "1"},
      {"[A]\nkey\t=1", "A", "key", nullptr},
      {"[A]\nkey\t=1", "A", "key\t", "1"},
      {"k=1\n[A]\nj=2", "A", "k", nullptr},
      {"[A]\nv=a=b]c[\"q\"", "A", "v", "a=b]c[\"q\""},
      {"[A]\rk=1\r\nj=2\nl=3", "A", "k", "1"},
      {"[A]\rk=1\r\nj=2\nl=3", "A", "j", "2"},
      {"[A]\rk=1\r\nj=2\nl=3", "A", "l", "3"},
      {"   \n\t[A]   trailing\n   k = 1", "A", "k", "1"},
      {"[A]\n=5\nk=1", "A", "k", "1"},
      {"[A]\nk=1\nk=2", "A", "k", "1"},
      {"[A]\nk=1;=2\n", "A", "k", "1"},
  };
  // has() separates a key without a value, which exists and reads as "", from a missing one, for
  // which getS() gives "" too.
  for (auto& c : cases) {
    IniFile ini = parse(c.text);
    EXPECT_EQ(ini.has(c.sec, c.key), c.expected != nullptr) << c.text;
    if (c.expected) {
      EXPECT_EQ(ini.getS(c.sec, c.key), c.expected) << c.text;
    }
  }
}

// Headers are merged, and has() with one argument matches, by exact case, while lookups of a key
// ignore case. So "[game]" stays a section of its own, yet getI("Game", "c") stops at [GAME] and
// returns the default.
TEST(IniFileRead, SectionsByExactHeader) {
  IniFile ini = parse("[GAME]\na=1\n[SOUND]\ns=2\n[GAME]\nb=3\n[game]\nc=4\n");
  EXPECT_TRUE(ini.has("GAME"));
  EXPECT_FALSE(ini.has("Game"));
  EXPECT_TRUE(ini.has("game"));
  // the repeated header went back to the first GAME; lookups see only the first equal section
  EXPECT_EQ(ini.getI("game", "b", -1), 3);
  EXPECT_EQ(ini.getI("GAME", "a", -1), 1);
  EXPECT_EQ(ini.getI("Game", "c", -1), -1);
  // The header and each entry are followed by a blank line, and each section ends with one more
  // newline.
  EXPECT_EQ(ini.render(), "[GAME]\n\na=1\n\nb=3\n\n\n[SOUND]\n\ns=2\n\n\n[game]\n\nc=4\n\n\n");

  IniFile one = parse("[GAME]\n");
  EXPECT_FALSE(one.has("game"));
  EXPECT_TRUE(one.has("GAME"));
}

TEST(IniFileLookup, NumbersAndDefaults) {
  // The default is used only for a missing key. Trailing letters are ignored (12abc gives 12),
  // while text, an empty value or a number out of range gives 0: 2147483648 is one past the
  // largest int.
  IniFile ini = parse(
      "[N]\na=12abc\nb=abc\nc=99999999999\nd= -7\ne=2147483647\nf=-2147483648\ng=2147483648\nh=+5\n"
      "x=1.5e2z\ny=abc\nz=1e999\nw=-0.25\nv=\n");
  struct Case {
    const char* key;
    int i;
  } ints[] = {{"a", 12}, {"b", 0}, {"c", 0}, {"d", -7},      {"e", 2147483647}, {"f", -2147483647 - 1},
              {"g", 0},  {"h", 5}, {"v", 0}, {"missing", 42}};
  for (auto& c : ints) EXPECT_EQ(ini.getI("n", c.key, 42), c.i) << c.key;
  struct FCase {
    const char* key;
    float f;
  } floats[] = {{"x", 150.f}, {"y", 0.f}, {"z", 0.f}, {"w", -0.25f}, {"a", 12.f}, {"missing", 4.5f}};
  // Exact comparison works here because every expected value has an exact float representation.
  for (auto& c : floats) EXPECT_EQ(ini.getF("N", c.key, 4.5f), c.f) << c.key;
  EXPECT_EQ(ini.getS("N", "missing"), "");
  EXPECT_FALSE(ini.has("N", "missing"));
  EXPECT_FALSE(ini.has("other", "a"));
}

TEST(IniFileSet, ValuesSectionsAndTheChangeFlag) {
  IniFile ini = parse("[Game]\nold=1\n");
  EXPECT_FALSE(ini.isChanged());
  // An empty section or key name makes set() do nothing, so the flag stays clear.
  ini.set("", "k", 1);
  ini.set("Game", "", std::string_view("x"));
  EXPECT_FALSE(ini.isChanged());
  EXPECT_EQ(ini.render(), "[Game]\n\nold=1\n\n\n");

  // Finds the entry regardless of case and keeps its stored spelling, "old" under "Game". The flag
  // is raised although the value is still 1.
  ini.set("GAME", "OLD", 1);
  EXPECT_TRUE(ini.isChanged());
  ini.set("game", "neg", -15);
  ini.set("game", "half", 0.5f);
  ini.set("game", "text", std::string_view("a ; b"));
  ini.set("Sound", "Vol", 1.5f);
  EXPECT_EQ(ini.getS("game", "half"), "0.500000");
  EXPECT_EQ(ini.render(),
            "[Game]\n\nold=1\n\nneg=-15\n\nhalf=0.500000\n\ntext=a ; b\n\n\n[Sound]\n\nVol=1.500000\n\n\n");

  IniFile mem;
  mem.set("S", "k", std::string_view("v"));
  EXPECT_EQ(mem.getS("s", "K"), "v");
}

TEST(IniFileFlush, WritesOnceAndOnlyAfterAChange) {
  skarda_kit::HostFolder h;
  h.file("Morrak.ini", "; comment\n[A]\nk = 1\n");
  const std::u16string path = u16((h / "Morrak.ini").string());
  IniFile ini(path);
  // Nothing has been set yet, so the comment and the spacing of the file must survive.
  ini.flush();
  EXPECT_EQ(game_kit::readFile(h / "Morrak.ini"), "; comment\n[A]\nk = 1\n");

  ini.set("A", "k", 1);
  ini.flush();
  EXPECT_FALSE(ini.isChanged());
  EXPECT_EQ(game_kit::readFile(h / "Morrak.ini"), "[A]\n\nk=1\n\n\n");
  // Different contents on disk reveal whether the second flush writes again; with the flag cleared
  // it must not.
  h.file("Morrak.ini", "changed outside");
  ini.flush();
  EXPECT_EQ(game_kit::readFile(h / "Morrak.ini"), "changed outside");
  EXPECT_FALSE(std::filesystem::exists(h / "Morrak.ini.new"));
}

TEST(IniFileFlush, AFailedWriteKeepsTheOldFile) {
  skarda_kit::HostFolder h;
  h.file("Morrak.ini", "[A]\nk=1\n");
  const std::u16string path = u16((h / "Morrak.ini").string());
  // A writer returns the number of bytes written, and any count below n must be treated as a
  // failure.
  struct Case {
    const char* name;
    IniFile::Writer writer;
  } cases[] = {
      {"short write", [](Vantor::WFile& f, const void* d, size_t n) { return f.write(d, n / 2); }},
      {"nothing written", [](Vantor::WFile&, const void*, size_t) { return size_t(0); }},
  };
  for (auto& c : cases) {
    game_kit::LogCapture log;
    IniFile ini(path);
    ini.setWriter(c.writer);
    ini.set("A", "k", 2);
    ini.flush();
    // The flag is cleared even after a failure, so another flush() does not retry by itself, while
    // the new value 2 stays readable in memory.
    EXPECT_FALSE(ini.isChanged()) << c.name;
    EXPECT_TRUE(log.has(Vantor::Log::Error, "unable to update .ini file")) << c.name;
    EXPECT_EQ(game_kit::readFile(h / "Morrak.ini"), "[A]\nk=1\n") << c.name;
    EXPECT_FALSE(std::filesystem::exists(h / "Morrak.ini.new")) << c.name;
    EXPECT_EQ(ini.getI("A", "k"), 2) << c.name;
  }

  // a folder in the way of the new file, and a target that cannot be replaced
  h.dir("Morrak.ini.new");
  {
    // The new contents go to "Morrak.ini.new" first; with a folder of that name the write fails
    // before the target is touched.
    game_kit::LogCapture log;
    IniFile ini(path);
    ini.set("A", "k", 3);
    ini.flush();
    EXPECT_TRUE(log.has(Vantor::Log::Error, "unable to update .ini file"));
  }
  h.dir("dir.ini/inside");
  {
    // Reading a folder logs an error of its own, so this looks for the update message among the
    // lines instead of comparing the whole log.
    game_kit::LogCapture log;
    IniFile ini(u16((h / "dir.ini").string()));
    ini.set("A", "k", 3);
    ini.flush();
    EXPECT_TRUE(log.has(Vantor::Log::Error, "unable to update .ini file"));
    EXPECT_TRUE(std::filesystem::is_directory(h / "dir.ini/inside"));
  }
  EXPECT_EQ(game_kit::readFile(h / "Morrak.ini"), "[A]\nk=1\n");
}

TEST(IniFileErrors, MissingAndUnreadableFiles) {
  skarda_kit::HostFolder h;
  h.dir("folder.ini");
  const std::string base = h.path().string();
  // The message names the part after the last slash, each character cut to its low byte: U+0141
  // becomes 0x41, "A", and U+00E9 becomes 0xe9. For the path with 300 leading characters the name
  // is expected to be empty.
  struct Case {
    std::u16string path;
    std::string line;
  } cases[] = {
      {u16(base + "/absent.ini"), "no \"absent.ini\" file in path - using default settings"},
      {u16(base + "/system/" + "x.ini"), "no \"x.ini\" file in path - using default settings"},
      {u"no_slash.ini", "no \"no_slash.ini\" file in path - using default settings"},
      {u16(base + "/") + u"\u0141\u00e9.ini",
       std::string("no \"A\xe9.ini\" file in path - using default settings")},
      {std::u16string(300, u'd') + u"/x.ini", "no \"\" file in path - using default settings"},
      {u16(base + "/folder.ini"), "unable to read .ini file"},
  };
  for (auto& c : cases) {
    game_kit::LogCapture log;
    IniFile ini(c.path);
    // Comparing the whole list also proves that a failed read logs exactly one line.
    EXPECT_EQ(log.lines(), (std::vector<game_kit::LogCapture::Line>{{Vantor::Log::Error, c.line}}));
    EXPECT_EQ(ini.render(), "");
  }
}

}  // namespace
