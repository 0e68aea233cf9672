/*
 * Checks the ASCII archive reader from raw text up to typed values. Apart from the header test,
 * which opens complete archive bytes, the tests put body text into `Ascii` and start straight at
 * an object or entry line. Rows of cases run through one loop per test, and SCOPED_TRACE names the
 * row that failed. Reader and test share one stream, so its position, or the value read next,
 * shows how much text the call under test consumed.
 */
#include "archive_support.h"

#include <skarda/archive/ascii.h>
#include <skarda/errors.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <locale>
#include <stdexcept>

namespace {
using namespace skarda_kit;
using skarda::LogLevel;
using skarda::ParserError;
using skarda::ReadArchiveAscii;

// Inherits the constructors and, through the using declaration, makes skip_entry public so that a
// test can call it directly.
struct Exposed : ReadArchiveAscii {
  using ReadArchiveAscii::ReadArchiveAscii;
  using ReadArchiveAscii::skip_entry;
};

/// The reader over body text alone, without the common header.
struct Ascii {
  // The order of these three members matters: the stream is built over the address of the bytes,
  // and the archive gets a raw pointer to the stream. Destruction runs in reverse, so nothing
  // outlives what it points to.
  std::vector<std::byte> bytes;
  std::unique_ptr<skarda::Read> stream;
  std::unique_ptr<Exposed> archive;

  explicit Ascii(const std::string& text)
      : bytes(to_bytes(text)), stream(skarda::Read::from(bytes.data(), bytes.size())) {
    archive = std::make_unique<Exposed>(skarda::ArchiveHeader{}, stream.get());
  }
  Exposed* operator->() const { return archive.get(); }
  [[nodiscard]] std::size_t tell() const { return stream->tell(); }
};

// Runs `fn` and demands a ParserError with exactly this context. `cause` says whether the error
// must also carry an underlying one. Another exception type is not caught here and fails the test
// through gtest.
void expect_parser_error(const std::function<void()>& fn, const std::string& context, bool cause = false) {
  try {
    fn();
    ADD_FAILURE() << "no error";
  } catch (const ParserError& e) {
    EXPECT_EQ(e.resource_type, "ReadArchive.Ascii");
    EXPECT_EQ(e.context, std::optional<std::string>(context));
    EXPECT_EQ(e.cause.has_value(), cause);
  }
}

TEST(ReadArchiveAscii, EncodingHeader) {
  struct Case {
    const char* label;
    std::string tail;
    const char* context;
    std::int32_t count = 0;
  };
  // A null context marks a row that must open; the other rows name the error they expect and leave
  // the count at zero, where it is not looked at.
  const Case cases[] = {
      {"count", "objects 3\nEND\n", nullptr, 3},
      {"spaces around the count", "objects    12   \nEND\n", nullptr, 12},
      {"no objects line", "object 3\nEND\n", "objects field missing"},
      {"count without digits", "objects x\nEND\n", "reading int"},
      {"second line", "objects 3\nEND2\n", "second END missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto doc         = archive_test::document(ArchiveEncoding::ASCII);
    doc.header_lines = std::vector<std::string>{"ZenGin Archive", "ver 1",      "zCArchiverGeneric",
                                                "ASCII",          "saveGame 0", "END"};
    auto bytes       = doc.write_common_header();
    // The count line and second END are appended as plain text, so a row can hold a malformed tail
    // behind a well-formed common header.
    for (auto b : to_bytes(c.tail)) bytes.push_back(b);
    if (c.context == nullptr) {
      auto a = archive_test::open(bytes);
      // The cast to a reference throws std::bad_cast if opening chose another reader, so this line
      // also checks that the ASCII header selects the ASCII one.
      EXPECT_EQ(dynamic_cast<ReadArchiveAscii&>(*a.archive).get_object_count(), c.count);
      EXPECT_TRUE(a.stream->eof());
    } else {
      // Only the count without digits wraps a failed number conversion, so only that row expects a
      // cause. The std::string makes == compare the text instead of two pointers.
      expect_parser_error([&] { archive_test::open(bytes); }, c.context,
                          std::string(c.context) == "reading int");
    }
  }
}

TEST(ReadArchiveAscii, ObjectBeginScan) {
  struct Case {
    const char* label;
    std::string line;
    bool begins;
    skarda::ArchiveObject expected;
  };
  // The version keeps 16 bits and the index 32: 70000 - 65536 gives 4464, and 4294967297 -
  // 4294967296 gives 1. All four fields must be present, while the closing bracket may be missing.
  const Case cases[] = {
      {"all four fields", "[obj zCVob 12 34]", true, {"obj", "zCVob", 12, 34}},
      {"closing bracket not needed", "[% oCItem:zCVob 0 7", true, {"%", "oCItem:zCVob", 0, 7}},
      {"text after the fields", "[% \xA7 0 7] tail", true, {"%", "\xA7", 0, 7}},
      {"too large numbers keep their low bits", "[a b 70000 4294967297]", true, {"a", "b", 4464, 1}},
      {"three fields", "[% zCVob 0]", false, {}},
      {"version not a number", "[% zCVob x 1]", false, {}},
      {"end marker", "[]", false, {}},
      {"an entry", "key=int:5", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Ascii a(c.line + "\n");
    skarda::ArchiveObject obj;
    EXPECT_EQ(a->read_object_begin(obj), c.begins);
    if (c.begins) {
      EXPECT_EQ(obj.object_name, c.expected.object_name);
      EXPECT_EQ(obj.class_name, c.expected.class_name);
      EXPECT_EQ(obj.version, c.expected.version);
      EXPECT_EQ(obj.index, c.expected.index);
      EXPECT_TRUE(a.stream->eof());
    } else {
      // A line that begins no object must be left unread, so that the caller can still take it as
      // an entry or an end marker.
      EXPECT_EQ(a.tell(), 0u);
    }
  }

  // Here there is not even an empty line; the scan must answer false instead of throwing.
  Ascii at_end("");
  skarda::ArchiveObject obj;
  EXPECT_FALSE(at_end->read_object_begin(obj));
}

TEST(ReadArchiveAscii, ObjectEndTest) {
  struct Case {
    const char* label;
    std::string text;
    bool ends;
  };
  // Blanks are accepted before the marker but not after it. The end of the stream counts as an end
  // too, so a loop that reads until the object ends also stops on truncated text.
  const Case cases[] = {
      {"marker", "[]\nx", true},
      {"blanks before the marker", " \t []\nx", true},
      {"blank after the marker", "[] \nx", false},
      {"empty line", "\n[]", false},
      {"an object begin", "[% zCVob 0 1]\n", false},
      {"end of the stream", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The text goes in without an added line feed, because an empty line is not an end while an
    // empty stream is.
    Ascii a(c.text);
    EXPECT_EQ(a->read_object_end(), c.ends);
    if (!c.ends) {
      EXPECT_EQ(a.tell(), 0u);
    }
  }
}

// Every reader lambda turns its result into a string, so that one table can hold all value types.
// std::to_string prints floats with six decimals, which is why -2.5e1 is expected as -25.000000.
TEST(ReadArchiveAscii, EntryConversions) {
  struct Case {
    const char* label;
    std::string line;
    std::function<std::string(ReadArchiveAscii&)> read;
    std::string expected;
  };
  const auto str   = [](ReadArchiveAscii& a) { return a.read_string(); };
  const auto i32   = [](ReadArchiveAscii& a) { return std::to_string(a.read_int()); };
  const auto u8    = [](ReadArchiveAscii& a) { return std::to_string(a.read_byte()); };
  const auto u16   = [](ReadArchiveAscii& a) { return std::to_string(a.read_word()); };
  const auto e32   = [](ReadArchiveAscii& a) { return std::to_string(a.read_enum()); };
  const auto flag  = [](ReadArchiveAscii& a) { return std::string(a.read_bool() ? "true" : "false"); };
  const auto f32   = [](ReadArchiveAscii& a) { return std::to_string(a.read_float()); };
  const auto color = [](ReadArchiveAscii& a) {
    const auto c = a.read_color();
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + " " +
           std::to_string(c.a);
  };
  const auto vec3 = [](ReadArchiveAscii& a) {
    const auto v = a.read_vec3();
    return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
  };
  const auto vec2 = [](ReadArchiveAscii& a) {
    const auto v = a.read_vec2();
    return std::to_string(v.x) + " " + std::to_string(v.y);
  };
  // Prints only the first and the last of the six numbers, enough to show that min is read before
  // max and that the whole list is used.
  const auto bbox = [](ReadArchiveAscii& a) {
    const auto b = a.read_bbox();
    return std::to_string(b.min.x) + " " + std::to_string(b.max.z);
  };
  // Narrow reads keep the low bits: 300 - 256 is 44 for a byte, 70000 - 65536 is 4464 for a word,
  // and -1 becomes 255. In a colour, 256 wraps to 0, but 70000 exceeds 16 bits: it comes out as
  // 255, the low byte of 65535, and the components after it are 0. Vector components that are
  // missing or follow a non-number are 0 as well.
  const Case cases[] = {
      {"empty string", "k=string:", str, ""},
      {"string keeps = : and trailing spaces", "k=string:a=b:c d  ", str, "a=b:c d  "},
      {"entry without key", "int:-12", i32, "-12"},
      {"smallest int", "k=int:-2147483648", i32, "-2147483648"},
      {"byte keeps the low bits", "k=int:300", u8, "44"},
      {"byte of -1", "k=int:-1", u8, "255"},
      {"word keeps the low bits", "k=int:70000", u16, "4464"},
      {"enum", "k=enum: 4294967295", e32, "4294967295"},
      {"bool 2", "k=bool:2", flag, "true"},
      {"bool 0", "k=bool:0", flag, "false"},
      {"float with trailing text", "k=float:  -2.5e1x", f32, "-25.000000"},
      {"float with plus", "k=float:+0.5", f32, "0.500000"},
      {"colour of three", "k=color:1 2 3", color, "1 2 3 0"},
      {"colour 256 wraps", "k=color:256 2 3 4", color, "0 2 3 4"},
      {"colour above 65535 ends the list", "k=color:1 70000 3 4", color, "1 255 0 0"},
      {"vec3 of two", "k=vec3:1 2", vec3, "1.000000 2.000000 0.000000"},
      {"empty vec3", "k=vec3:", vec3, "0.000000 0.000000 0.000000"},
      {"vec3 stops at text", "k=vec3:1 x 3", vec3, "1.000000 0.000000 0.000000"},
      {"vec2", "k=rawFloat:3 4 5", vec2, "3.000000 4.000000"},
      {"bbox", "k=rawFloat:1 2 3 4 5 6", bbox, "1.000000 6.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The second entry proves that each read consumes exactly its own line, including leftovers
    // such as the x after the float or the third number of the vec2.
    Ascii a(c.line + "\nnext=int:1\n");
    EXPECT_EQ(c.read(*a.archive), c.expected);
    EXPECT_EQ(a->read_int(), 1);
  }
}

TEST(ReadArchiveAscii, ListsIgnoreTheProcessLocale) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale takes ownership of the facet, so it needs no delete. It must be installed before
  // the reader exists, since standard streams pick up the global locale when constructed; with a
  // decimal comma such a stream would read 1.5 as 1 and stop at the dot.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
  Ascii a("k=vec3:1.5 2.25 -3\nk=float:0.75\n");
  const auto v  = a->read_vec3();
  const float f = a->read_float();
  // The old locale returns before the comparisons, so that failure messages and later tests do not
  // run under the comma.
  std::locale::global(previous);
  // These numbers are exact in binary floating point, so comparing with == is sound.
  EXPECT_EQ(v, skarda::Vec3(1.5f, 2.25f, -3.0f));
  EXPECT_EQ(f, 0.75f);
}

TEST(ReadArchiveAscii, EntryErrors) {
  struct Case {
    const char* label;
    std::string text;
    std::function<void(ReadArchiveAscii&)> read;
    std::string context;
    bool cause = false;
  };
  // A mismatch quotes the kind that was found, or the whole line when it has none. A bare kind
  // word passes the kind check and fails only at the number. A matrix takes 9 floats of 4 bytes at
  // two digits each, 72 digits, so 71 is one short; 0a0b0 holds two whole bytes where three are
  // asked for.
  const Case cases[] = {
      {"kind compared exactly", "k=bool:1", [](ReadArchiveAscii& a) { a.read_int(); },
       "type mismatch: expected int, got: bool"},
      {"kind in another case", "k=Int:1", [](ReadArchiveAscii& a) { a.read_int(); },
       "type mismatch: expected int, got: Int"},
      {"object line", "[% zCVob 0 1]", [](ReadArchiveAscii& a) { a.read_int(); },
       "type mismatch: expected int, got: [% zCVob 0 1]"},
      {"end of the stream", "", [](ReadArchiveAscii& a) { a.read_string(); },
       "type mismatch: expected string, got: "},
      {"bool without digits", "k=bool:yes", [](ReadArchiveAscii& a) { a.read_bool(); }, "reading int", true},
      {"int without digits", "k=int:", [](ReadArchiveAscii& a) { a.read_int(); }, "reading int", true},
      {"float without number", "k=float:abc", [](ReadArchiveAscii& a) { a.read_float(); }, "reading int",
       true},
      {"kind word alone", "int", [](ReadArchiveAscii& a) { a.read_int(); }, "reading int", true},
      {"matrix of 71 digits", "k=raw:" + std::string(71, '0'), [](ReadArchiveAscii& a) { a.read_mat3x3(); },
       "raw entry does not contain enough bytes to be a 3x3 matrix"},
      {"raw too short", "k=raw:0a0b0", [](ReadArchiveAscii& a) { a.read_raw(3); },
       "not enough raw bytes to read!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Ascii a(c.text + "\n");
    expect_parser_error([&] { c.read(*a.archive); }, c.context, c.cause);
  }
}

// A number that is well formed but does not fit leaves the reader as std::out_of_range, unlike
// missing digits, which give a ParserError. A byte is narrowed only after the value has fitted
// into 32 bits: 300 is accepted elsewhere, while 4294967296 is refused here.
TEST(ReadArchiveAscii, OutOfRangeNumbersRaiseTheStandardError) {
  const std::pair<std::string, std::function<void(ReadArchiveAscii&)>> cases[] = {
      {"k=int:2147483648", [](ReadArchiveAscii& a) { a.read_int(); }},
      {"k=int:-2147483649", [](ReadArchiveAscii& a) { a.read_int(); }},
      {"k=int:4294967296", [](ReadArchiveAscii& a) { a.read_byte(); }},
      {"k=enum:-4294967296", [](ReadArchiveAscii& a) { a.read_enum(); }},
      {"k=bool:99999999999999999999999", [](ReadArchiveAscii& a) { a.read_bool(); }},
      {"k=float:1e39", [](ReadArchiveAscii& a) { a.read_float(); }},
  };
  for (const auto& [line, read] : cases) {
    SCOPED_TRACE(line);
    Ascii a(line + "\n");
    EXPECT_THROW(read(*a.archive), std::out_of_range);
  }
}

TEST(ReadArchiveAscii, HexadecimalBlocks) {
  std::string matrix;
  // Writes the floats 1 to 9 as their bytes in memory, mixing upper and lower case digits. On a
  // little-endian machine 1.0 becomes 0000803f.
  for (int i = 1; i <= 9; ++i) {
    const float f = static_cast<float>(i);
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    // Eight digits and the terminating zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02X%02x%02X%02x", b[0], b[1], b[2], b[3]);
    matrix += hex;
  }
  // The ffff lies beyond the 72 digits of the matrix and must be ignored. The third block splits
  // into aB, cD, g1, 1g and a lone z, which gives 0xab, 0xcd, 0 and 1.
  Ascii a("k=raw:" + matrix + "ffff\nk=raw:0a0b0\nk=raw:aBcDg11gz\nk=raw:01020304\n");

  // The text holds the matrix row by row, so its first three numbers, 1 2 3, are spread over the
  // three columns and column 0 becomes 1 4 7.
  const auto m = a->read_mat3x3();
  EXPECT_EQ(m.columns[0], skarda::Vec3(1, 4, 7));
  EXPECT_EQ(m.columns[1], skarda::Vec3(2, 5, 8));
  EXPECT_EQ(m.columns[2], skarda::Vec3(3, 6, 9));

  // Reads until the end, so comparing the vector also checks the length of the raw stream.
  const auto read_all = [](skarda::Read& r) {
    std::vector<int> v;
    while (!r.eof()) v.push_back(r.read_ubyte());
    return v;
  };
  EXPECT_EQ(read_all(*a->read_raw(2)), (std::vector<int>{0x0a, 0x0b}));
  // A pair stops at its first non-hex character; an odd last character is ignored.
  EXPECT_EQ(read_all(*a->read_raw(4)), (std::vector<int>{0xab, 0xcd, 0, 1}));

  // Capturing starts just before the last block. Asking for fewer bytes than the entry holds is no
  // error: all four are handed over and a warning is logged.
  LogCapture log;
  EXPECT_EQ(read_all(*a->read_raw(2)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(log.texts(LogLevel::WARNING, "ReadArchive.Ascii"),
            std::vector<std::string>{"Reading 2 bytes although 4 are actually available"});
}

TEST(ReadArchiveAscii, SkipEntryDropsOneLine) {
  // The second line has no kind, which shows that skipping does not parse what it drops. The tabs
  // before the third entry must not disturb the read that follows.
  Ascii a("a=int:1\nb=whatever\n\t\tc=int:3\n");
  a->skip_entry();
  a->skip_entry();
  EXPECT_EQ(a->read_int(), 3);
  a->skip_entry();  // nothing left: consumes nothing and ends
  EXPECT_TRUE(a.stream->eof());
}
}  // namespace
