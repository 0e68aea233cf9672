/*
 * Checks how an archive header is read, first as bare text given to ArchiveHeader and then as
 * whole documents given to ReadArchive::from. The text tests fix which lines are required, how
 * strictly they match and which kind of error a bad line raises. The document tests go on from
 * there: the format word selects the reader, errors from either header part reach the caller, and
 * the archive shares its position with the stream it was opened on.
 */
#include "archive_support.h"

#include <skarda/archive/ascii.h>
#include <skarda/archive/binary.h>
#include <skarda/archive/binsafe.h>
#include <skarda/errors.h>
#include <skarda/world/vob.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using namespace skarda_kit;
using skarda::ArchiveFormat;
using skarda::ArchiveHeader;
using skarda::LogLevel;
using skarda::ParserError;

// The bytes are kept in a local, so the buffer outlives the reader that is built on its address.
ArchiveHeader load_header(const std::string& text) {
  const auto bytes = to_bytes(text);
  auto r           = skarda::Read::from(bytes.data(), bytes.size());
  ArchiveHeader h;
  h.load(r.get());
  return h;
}

// A valid remainder for headers whose fault lies in the first two lines. It carries neither date
// nor user, which are both optional.
const std::string good_tail = "zCArchiverGeneric\nASCII\nsaveGame 0\nEND\n";

TEST(ArchiveHeader, LinesAreCheckedInOrder) {
  struct Case {
    const char* label;
    std::string text;
    const char* context;  // null: loads
    bool has_cause = false;
  };
  // Numbers are read from their leading digits, so "0001" and "1abc" both give 1, while the magic
  // and END must match to the last character. A misplaced or malformed optional line is not
  // reported as such: with user before date, the user line is accepted, the date line then stands
  // where END is expected, and the error is the missing END.
  const Case cases[] = {
      {"leading zeros", "ZenGin Archive\nver 0001\n" + good_tail, nullptr},
      {"text after the number", "ZenGin Archive\nver 1abc\n" + good_tail, nullptr},
      {"blank lines and indentation", "ZenGin Archive\n\n\t  ver 1\n\n  " + good_tail, nullptr},
      {"magic with trailing space", "ZenGin Archive \nver 1\n" + good_tail, "magic missing"},
      {"version 2", "ZenGin Archive\nver 2\n" + good_tail, "Unsupported format version: ver 2"},
      {"version not at the start", "ZenGin Archive\nxver 1\n" + good_tail, "ver field missing"},
      {"version without digits", "ZenGin Archive\nver x\n" + good_tail, "reading int", true},
      {"save flag missing", "ZenGin Archive\nver 1\nzCArchiverGeneric\nASCII\nsavegame 0\nEND\n",
       "saveGame field missing"},
      {"save flag without digits", "ZenGin Archive\nver 1\nzCArchiverGeneric\nASCII\nsaveGame no\nEND\n",
       "reading int", true},
      {"user before date",
       "ZenGin Archive\nver 1\nzCArchiverGeneric\nASCII\nsaveGame 0\nuser me\ndate 1.1.2000\nEND\n",
       "first END missing"},
      {"date without its space", "ZenGin Archive\nver 1\nzCArchiverGeneric\nASCII\nsaveGame 0\ndate\nEND\n",
       "first END missing"},
      {"END with trailing space", "ZenGin Archive\nver 1\nzCArchiverGeneric\nASCII\nsaveGame 0\nEND \n",
       "first END missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.context == nullptr) {
      EXPECT_EQ(load_header(c.text).version, 1);
      continue;
    }
    try {
      load_header(c.text);
      ADD_FAILURE() << "loaded";
    } catch (const ParserError& e) {
      EXPECT_EQ(e.resource_type, "ReadArchive");
      EXPECT_EQ(e.context, std::optional<std::string>(c.context));
      // Only a number without digits carries a cause, because there the failed conversion is
      // wrapped in a ParserError; the other errors come from the line checks themselves.
      EXPECT_EQ(e.cause.has_value(), c.has_cause);
    }
  }
}

// The error has to be logged as well as thrown, so the capture is in place before the header is
// loaded.
TEST(ArchiveHeader, WrongMagicLogsBeforeThrowing) {
  LogCapture log;
  EXPECT_THROW(load_header("ZenGin Archive \nver 1\n" + good_tail), ParserError);
  EXPECT_TRUE(log.contains(LogLevel::ERROR, "ReadArchive", "Invalid Header"));
}

// 99999999999 is above 2147483647, the largest 32-bit int. Unlike a missing number, such a value
// is not wrapped in a ParserError, so code that catches only ParserError does not catch this.
TEST(ArchiveHeader, NumbersBeyond32BitsRaiseTheStandardError) {
  EXPECT_THROW(load_header("ZenGin Archive\nver 99999999999\n" + good_tail), std::out_of_range);
  EXPECT_THROW(load_header("ZenGin Archive\nver 1\nx\nASCII\nsaveGame 99999999999\nEND\n"),
               std::out_of_range);
}

TEST(ArchiveHeader, FieldsAsStored) {
  struct Case {
    const char* label;
    std::string lines;  // format word to END
    ArchiveFormat format;
    bool save;
    std::string date, user;
  };
  // Any value other than 0 marks a save game, even -3. A format word that is not recognised falls
  // back to BINARY, which is why "BINSAFE" without its underscore and the lower-case "ascii" both
  // end there.
  const Case cases[] = {
      {"ascii", "ASCII\nsaveGame 0\nEND\n", ArchiveFormat::ASCII, false, "", ""},
      {"binary", "BINARY\nsaveGame 1\nEND\n", ArchiveFormat::BINARY, true, "", ""},
      {"binsafe", "BIN_SAFE\nsaveGame -3\nEND\n", ArchiveFormat::BINSAFE, true, "", ""},
      {"no underscore", "BINSAFE\nsaveGame 0\nEND\n", ArchiveFormat::BINARY, false, "", ""},
      {"lower case", "ascii\nsaveGame 0\nEND\n", ArchiveFormat::BINARY, false, "", ""},
      {"date and user", "ASCII\nsaveGame 0\ndate 24.12.2002 17:05:00\nuser the user \nEND\n",
       ArchiveFormat::ASCII, false, "24.12.2002 17:05:00", "the user "},
      {"user alone", "ASCII\nsaveGame 0\nuser x\nEND\n", ArchiveFormat::ASCII, false, "", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The space before the archiver name is dropped on reading, whereas the trailing space in "the
    // user " is kept.
    const auto h = load_header("ZenGin Archive\nver 1\n zCArchiverBinSafe\n" + c.lines);
    EXPECT_EQ(h.archiver, "zCArchiverBinSafe");
    EXPECT_EQ(h.format, c.format);
    EXPECT_EQ(h.save, c.save);
    EXPECT_EQ(h.date, c.date);
    EXPECT_EQ(h.user, c.user);
  }
}

TEST(ReadArchiveFrom, PicksTheReaderOfTheFormatWord) {
  const archive_test::BareRecords bare;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto doc = archive_test::document(encoding);
    doc.save = "saveGame 1";
    doc.add(archive_object("zCVob", 0));
    auto a = archive_test::open(doc);
    EXPECT_TRUE(a->is_save_game());
    EXPECT_EQ(a->get_header().version, 1);
    switch (encoding) {
      case ArchiveEncoding::ASCII:
        EXPECT_NE(dynamic_cast<skarda::ReadArchiveAscii*>(a.archive.get()), nullptr);
        break;
      case ArchiveEncoding::BINARY:
        EXPECT_NE(dynamic_cast<skarda::ReadArchiveBinary*>(a.archive.get()), nullptr);
        break;
      case ArchiveEncoding::BINSAFE:
        EXPECT_NE(dynamic_cast<skarda::ReadArchiveBinsafe*>(a.archive.get()), nullptr);
        break;
    }
    // The archive must work on the very stream it was given, not on another one, as callers may
    // read through either.
    EXPECT_EQ(a->get_stream(), a.stream.get());
    // Reading an object shows that the chosen reader has also consumed its own part of the header
    // and stands at the first record.
    EXPECT_NE(a->read_object(skarda::GameVersion::MORRAK_1), nullptr);
  }
}

// The first document fails in the lines common to all encodings, the second in the object count
// that follows them. An input of no bytes must end in the same exception type.
TEST(ReadArchiveFrom, ErrorsOfBothHeaderPartsPropagate) {
  auto bad_common    = archive_test::document(ArchiveEncoding::ASCII);
  bad_common.version = "ver 3";
  EXPECT_THROW(archive_test::open(bad_common), ParserError);

  auto bad_tail         = archive_test::document(ArchiveEncoding::BINARY);
  bad_tail.objects_line = "object 3";
  EXPECT_THROW(archive_test::open(bad_tail), ParserError);

  const std::vector<std::byte> empty;
  auto r = skarda::Read::from(empty.data(), 0);
  EXPECT_THROW(skarda::ReadArchive::from(r.get()), ParserError);
}

// The eight bytes have no tag or length, so only the stream can read them. This works in all three
// encodings only if read_object stops right behind the end marker and the next read_object starts
// wherever the stream was left.
TEST(ReadArchiveFrom, RawBlockBetweenObjectsThroughTheStream) {
  const archive_test::BareRecords bare;
  const std::vector<std::byte> block = {std::byte(1), std::byte(2), std::byte(3), std::byte(4),
                                        std::byte(5), std::byte(6), std::byte(7), std::byte(8)};
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto doc = archive_test::document(encoding);
    doc.add(archive_object("zCVob", 1)).add(ArchiveBytes::same(block)).add(archive_object("oCItem:zCVob", 2));
    auto a = archive_test::open(doc);

    EXPECT_NE(a->read_object(skarda::GameVersion::MORRAK_2), nullptr);
    std::vector<std::byte> got(block.size());
    a->get_stream()->read(got.data(), got.size());
    EXPECT_EQ(got, block);
    auto item =
        std::dynamic_pointer_cast<skarda::VirtualObject>(a->read_object(skarda::GameVersion::MORRAK_2));
    ASSERT_NE(item, nullptr);
    // The id comes from the index in the object marker, so 2 shows that the second object was read
    // and not the first again.
    EXPECT_EQ(item->id, 2u);
  }
}
}  // namespace
