/*
 * Checks file reading and writing against real files in a temporary folder that each test makes
 * for itself. What WFile writes is read back through the standard library as well as through
 * RFile, so an error shared by both engine classes can't hide itself. The tests cover position
 * arithmetic, the path types the constructors take, the error thrown when opening fails, and who
 * owns the file after a move.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/io/rfile.h>
#include <Vantor/io/wfile.h>
#include <Vantor/utility/textcodec.h>
#include <vantor_kit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

using namespace Vantor;

namespace {

// Read past the engine: by the standard library, which takes a UTF-8 path only as such (its narrow
// form is the local code page on Windows).
std::string contents(const std::string& path) {
  // The char8_t string tells the path class that the bytes are UTF-8.
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Asks for 8 bytes more than size() reports, then cuts the string to what was really read. A size
// that is too small therefore shows up as extra text instead of being hidden by the buffer length.
std::string readAll(RFile& f) {
  std::string s(f.size() + 8, '\0');
  s.resize(f.read(s.data(), s.size()));
  return s;
}

TEST(RFile, SeekPeekAndUngetOverAFile) {
  vantor_kit::TempDir dir;
  RFile f(dir.write("ten.bin", "0123456789"));
  EXPECT_EQ(f.size(), 10u);

  char buf[16] = {};
  EXPECT_EQ(f.read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(f.peek(), '3');
  EXPECT_EQ(f.peek(), '3');  // the position stays
  // The three bytes read plus 4 give position 7; stepping back 2 gives 5, which leaves five bytes
  // for the oversized read.
  EXPECT_EQ(f.seek(4), 4u);
  EXPECT_EQ(f.peek(), '7');
  EXPECT_EQ(f.unget(2), 2u);
  EXPECT_EQ(f.read(buf, sizeof(buf)), 5u);
  EXPECT_EQ(std::string(buf, 5), "56789");

  // At the end: peek finds nothing and still leaves the position where it was.
  EXPECT_EQ(f.peek(), 0);
  EXPECT_EQ(f.unget(1), 1u);
  EXPECT_EQ(f.peek(), '9');
  EXPECT_EQ(f.seek(1), 1u);

  // Skipping past the end is allowed and counted; stepping back stops at the start.
  EXPECT_EQ(f.seek(100), 100u);
  EXPECT_EQ(f.read(buf, 1), 0u);
  // The position was 10 + 100 = 110, so a request for 500 moves back only 110, and the next one
  // moves 0.
  EXPECT_EQ(f.unget(500), 110u);
  EXPECT_EQ(f.unget(1), 0u);
  EXPECT_EQ(f.read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "01");
}

TEST(Files, EveryPathFormOpensTheSameFile) {
  vantor_kit::TempDir dir;
  // The literal is split because a hex escape takes as many hex digits as follow: joined, the e
  // would be read as part of \x9F.
  const std::string name =
      "gr\xC3\xBC\xC3\x9F"
      "e.txt";
  const std::string path8       = dir.file(name);
  const std::u16string p16      = TextCodec::toUtf16(path8);
  const std::string padded      = path8 + "-and-more";  // a view that is not NUL-terminated
  const std::u16string padded16 = p16 + u"-and-more";
  // A constructor that ignored the view's length would go on into the suffix and open another
  // file.
  const std::string_view view8(padded.data(), path8.size());
  const std::u16string_view view16(padded16.data(), p16.size());

  const std::function<WFile()> writers[] = {
      [&] { return WFile(path8.c_str()); },
      [&] { return WFile(view8); },
      [&] { return WFile(p16.c_str()); },
      [&] { return WFile(view16); },
  };
  const std::function<RFile()> readers[] = {
      [&] { return RFile(path8.c_str()); },
      [&] { return RFile(view8); },
      [&] { return RFile(p16.c_str()); },
      [&] { return RFile(view16); },
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The text differs in each round, so content left from the round before can't pass.
    const std::string text = "written by form " + std::to_string(i);
    {
      WFile w = writers[i]();
      EXPECT_EQ(w.write(text.data(), text.size()), text.size());
      // The writer is flushed here and closed at the end of the scope, before the file is read.
      EXPECT_TRUE(w.flush());
    }
    EXPECT_EQ(contents(path8), text);
    RFile r = readers[i]();
    EXPECT_EQ(readAll(r), text);
  }
}

// Runs a call that has to throw std::system_error. Returning normally is reported as a failure,
// and an exception of another type leaves the helper and fails the test.
void expectUnableToOpen(const std::function<void()>& open) {
  try {
    open();
    ADD_FAILURE() << "opened";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(SystemErrc::UnableToOpenFile));
    // Error categories are compared by address, so the code must come from this one instance.
    EXPECT_EQ(&e.code().category(), &SystemErrCategory::instance());
    EXPECT_EQ(std::string(e.what()),
              SystemErrCategory::instance().message(int(SystemErrc::UnableToOpenFile)));
  }
}

TEST(Files, PathsThatCannotBeOpenedThrow) {
  vantor_kit::TempDir dir;
  const std::string missing         = dir.file("missing.bin");
  const std::string folder          = dir.mkdir("folder");
  const std::string inMissingFolder = dir.file("no/such.bin");
  // A folder is worth its own case: on Linux, opening one for reading can succeed at system level,
  // yet RFile has to refuse it.
  for (const std::string& p : {missing, folder, std::string()}) {
    SCOPED_TRACE(p);
    expectUnableToOpen([&] { RFile f(p.c_str()); });
    // Braces are needed: with parentheses this would declare a function named f.
    expectUnableToOpen([&] { RFile f{std::string_view(p)}; });
    expectUnableToOpen([&] { RFile f(TextCodec::toUtf16(p).c_str()); });
    expectUnableToOpen([&] { RFile f{std::u16string_view(TextCodec::toUtf16(p))}; });
  }
  // A missing file is no error for a writer, which creates it, but a missing parent folder is.
  for (const std::string& p : {folder, inMissingFolder, std::string()}) {
    SCOPED_TRACE(p);
    expectUnableToOpen([&] { WFile f(p.c_str()); });
    expectUnableToOpen([&] { WFile f(TextCodec::toUtf16(p).c_str()); });
  }
}

TEST(WFile, StartsAnExistingFileEmpty) {
  vantor_kit::TempDir dir;
  const std::string path = dir.write("old.txt", "a long old text");
  {
    WFile w(path);
    // Opening alone empties the file, before anything is written.
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(w.write("new", 3), 3u);
  }
  EXPECT_EQ(contents(path), "new");
}

TEST(Files, MovedFromFilesCloseNothing) {
  vantor_kit::TempDir dir;
  const std::string a = dir.write("a.txt", "aaa");
  const std::string b = dir.write("b.txt", "bbbb");

  auto first = std::make_unique<RFile>(a);
  // The source sits in a unique_ptr so that it can be destroyed while the new owner is still in
  // use. If its destructor closed the file, the read from taken would fail.
  RFile taken(std::move(*first));
  char c = 0;
  EXPECT_EQ(first->read(&c, 1), 0u);  // owns no file any more
  first.reset();
  EXPECT_EQ(readAll(taken), "aaa");

  RFile x(a), y(b);
  x = std::move(y);  // exchanges the files
  EXPECT_EQ(readAll(x), "bbbb");
  EXPECT_EQ(readAll(y), "aaa");

  const std::string out = dir.file("out.txt");
  auto writer           = std::make_unique<WFile>(out);
  WFile keeper(std::move(*writer));
  EXPECT_EQ(writer->write("x", 1), 0u);
  writer.reset();
  EXPECT_EQ(keeper.write("kept", 4), 4u);
  // The keeper is still open when the file is read back, so its bytes have to be flushed first.
  EXPECT_TRUE(keeper.flush());
  EXPECT_EQ(contents(out), "kept");
}

}  // namespace
