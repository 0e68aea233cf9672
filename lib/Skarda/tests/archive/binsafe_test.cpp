/*
 * Checks the binsafe archive reader against documents built in memory, from the key table read on
 * opening to single entries, object markers and skipping. A test fills a document, opens it and
 * then calls the reader in the order in which the entries were added, since reader and test share
 * one stream position. Typed reads take a key part and its value together, while get_entry_key
 * takes only the key part. Several tests end by reading a known integer, which comes out right
 * only if the call before it stopped exactly at an entry boundary.
 */
#include "archive_support.h"

#include <skarda/archive/binsafe.h>
#include <skarda/errors.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {
using namespace skarda_kit;
using skarda::LogLevel;
using skarda::ParserError;
using skarda::ReadArchiveBinsafe;

// The cast is to a reference, so an archive opened with another reader throws std::bad_cast here
// instead of handing back a null pointer.
ReadArchiveBinsafe& binsafe(const archive_test::Opened& a) {
  return dynamic_cast<ReadArchiveBinsafe&>(*a.archive);
}

// Copies the value in the byte order of the host, so 256 becomes 0, 1, 0, 0 on a little-endian
// machine.
std::vector<std::byte> u32_bytes(std::uint32_t v) {
  std::vector<std::byte> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

std::vector<std::byte> floats(std::initializer_list<float> values) {
  std::vector<std::byte> b(values.size() * 4);
  std::memcpy(b.data(), values.begin(), b.size());
  return b;
}

archive_test::Opened open_entries(std::vector<ArchiveEntry> entries) {
  auto doc = archive_test::document(ArchiveEncoding::BINSAFE);
  for (auto& e : entries) doc.add(std::move(e));
  return archive_test::open(doc);
}

// Only ParserError is turned into text. Another exception leaves the helper and fails the test,
// and a call that does not throw yields "no error", which matches none of the expected messages.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ParserError& e) {
    return e.message;
  }
  return "no error";
}

// Entries name their keys by insertion index, not by place in the table. Storing the keys in the
// order 2, 0, 1 makes the two differ, so a reader that used the place would return the wrong
// names.
TEST(ReadArchiveBinsafe, KeyTableIsHeldByInsertionIndex) {
  auto doc      = archive_test::document(ArchiveEncoding::BINSAFE);
  doc.key_order = {2, 0, 1};
  doc.add(ArchiveEntry::integer("first", 1))
      .add(ArchiveEntry::integer("second", 2))
      .add(ArchiveEntry::integer("third", 3));
  // The body starts 12 bytes behind the common header whether the table holds three keys, as here,
  // or none, as in the next test. Opening must therefore leave the stream at the body and not
  // behind the keys.
  const std::size_t body_at = doc.write_common_header().size() + 12;
  auto a                    = archive_test::open(doc);

  EXPECT_EQ(a.stream->tell(), body_at);
  EXPECT_EQ(binsafe(a).get_object_count(), 0u);
  for (const char* key : {"first", "second", "third"}) {
    EXPECT_EQ(binsafe(a).get_entry_key(), key);
    a->skip_object(false);  // the value behind the key part
  }
}

TEST(ReadArchiveBinsafe, ArchiveWithoutKeysStillReads) {
  const archive_test::BareRecords bare;
  auto doc = archive_test::document(ArchiveEncoding::BINSAFE);
  doc.keys = std::vector<BinsafeKey>{};
  auto obj = archive_object("zCVob", 4);
  doc.add(obj).add(ArchiveEntry::integer("a", 8));
  const std::size_t body_at = doc.write_common_header().size() + 12;
  auto a                    = archive_test::open(doc);

  EXPECT_EQ(a.stream->tell(), body_at);
  EXPECT_NE(a->read_object(skarda::GameVersion::MORRAK_2), nullptr);
  EXPECT_EQ(a->read_int(), 8);
}

TEST(ReadArchiveBinsafe, KeyTableBoundsAreChecked) {
  struct Case {
    const char* label;
    std::function<void(ArchiveDocument&)> damage;
  };
  // With one key the only valid insertion index is 0, so 1 is the first bad value. In the last
  // case a single key with a four-letter name fills the 12 bytes, which leaves eight for its other
  // fields; two keys would need at least 16.
  const Case cases[] = {
      {"insertion index at the count",
       [](ArchiveDocument& d) {
         d.keys = std::vector<BinsafeKey>{{"k", 1, 0}};
       }},
      {"insertion index far beyond",
       [](ArchiveDocument& d) {
         d.keys = std::vector<BinsafeKey>{{"k", 0xFFFF, 0}};
       }},
      {"count beyond the bytes left", [](ArchiveDocument& d) { d.key_count = 0x40000000; }},
      {"count of two keys in 12 bytes",
       [](ArchiveDocument& d) {
         d.keys      = std::vector<BinsafeKey>{{"abcd", 0, 0}};
         d.key_count = 2;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto doc = archive_test::document(ArchiveEncoding::BINSAFE);
    doc.add(archive_object("zCVob", 1));
    // The damage comes last, so that it overrides what the document would otherwise write for an
    // intact archive.
    c.damage(doc);
    try {
      archive_test::open(doc);
      ADD_FAILURE() << "opened";
    } catch (const ParserError& e) {
      EXPECT_EQ(e.resource_type, "ReadArchive.Binsafe");
    }
  }
}

TEST(ReadArchiveBinsafe, EntryChecks) {
  // Three integers: one with no key part, one intact, and one whose key index of 99 lies outside
  // the table.
  auto a = open_entries({ArchiveEntry::integer("k", 5).without_binsafe_key(), ArchiveEntry::integer("k", 6),
                         ArchiveEntry::integer("k", 7).with_key_index(99)});
  EXPECT_EQ(error_of([&] { a->read_int(); }),
            "failed parsing resource of type ReadArchive.Binsafe [context: invalid format]");
  // The failed read has consumed the type tag but not the four payload bytes. Stepping over them
  // puts the stream at the next entry; without this the following read would take payload for a
  // tag.
  a.stream->seek(4, skarda::Whence::CUR);
  EXPECT_EQ(error_of([&] { a->read_float(); }),
            "failed parsing resource of type ReadArchive.Binsafe: type mismatch: expected 3, got: 2");
  a.stream->seek(4, skarda::Whence::CUR);
  // The key index of a value is not looked up; only the entry key reader checks it.
  const std::size_t at = a.stream->tell();
  EXPECT_EQ(a->read_int(), 7);
  a.stream->seek(static_cast<ssize_t>(at), skarda::Whence::BEG);
  EXPECT_EQ(error_of([&] { binsafe(a).get_entry_key(); }),
            "failed parsing resource of type ReadArchive.Binsafe [context: invalid format]");
  // A key part is five bytes, a tag and a 32-bit index, so this lands on the tag of the value. The
  // key reader must refuse it, because it is not the tag of a key part.
  a.stream->seek(static_cast<ssize_t>(at) + 5, skarda::Whence::BEG);
  EXPECT_EQ(error_of([&] { binsafe(a).get_entry_key(); }),
            "failed parsing resource of type ReadArchive.Binsafe [context: invalid format]");
}

TEST(ReadArchiveBinsafe, TypedReads) {
  // Several payloads are chosen to expose narrow or careless reads. The bool 256 has a zero low
  // byte, 200 and 60000 do not fit signed types of their width, and the vec2 and bbox entries
  // carry one float too many, which has to be stepped over before the next read.
  auto a = open_entries({
      ArchiveEntry::string("s", "a b"),
      ArchiveEntry::boolean("b", true).as_binsafe(6, u32_bytes(256)),
      ArchiveEntry::color("c", 0, 0, 0, 0)
          .as_binsafe(8, {std::byte(10), std::byte(20), std::byte(30), std::byte(40)}),
      ArchiveEntry::vec2("v", 0, 0).as_binsafe(16, floats({1, 2, 3}), true),
      ArchiveEntry::bbox("bb", {}).as_binsafe(16, floats({1, 2, 3, 4, 5, 6, 7}), true),
      ArchiveEntry::mat3("m", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
      ArchiveEntry::byte("y", 200),
      ArchiveEntry::word("w", 60000),
      ArchiveEntry::enumeration("e", 0x12345678),
      ArchiveEntry::vec3("v3", 1, 2, 3),
      ArchiveEntry::floating("f", -1.25f),
      ArchiveEntry::integer("after", 42),
  });
  EXPECT_EQ(a->read_string(), "a b");
  EXPECT_TRUE(a->read_bool());
  // The stored bytes are 10, 20, 30, 40 and the expected red is 30, so the file order is blue,
  // green, red, alpha.
  EXPECT_EQ(a->read_color(), skarda::Color(30, 20, 10, 40));
  EXPECT_EQ(a->read_vec2(), skarda::Vec2(1, 2));
  const auto box = a->read_bbox();
  EXPECT_EQ(box.min, skarda::Vec3(1, 2, 3));
  EXPECT_EQ(box.max, skarda::Vec3(4, 5, 6));
  const auto m = a->read_mat3x3();
  // The nine floats are stored row by row while the matrix is held in columns, so the first column
  // collects 1, 4 and 7.
  EXPECT_EQ(m.columns[0], skarda::Vec3(1, 4, 7));
  EXPECT_EQ(m.columns[2], skarda::Vec3(3, 6, 9));
  EXPECT_EQ(a->read_byte(), 200);
  EXPECT_EQ(a->read_word(), 60000);
  EXPECT_EQ(a->read_enum(), 0x12345678u);
  EXPECT_EQ(a->read_vec3(), skarda::Vec3(1, 2, 3));
  EXPECT_EQ(a->read_float(), -1.25f);
  EXPECT_EQ(a->read_int(), 42);
}

// Each entry is too short for the read made on it: 4 of 8 bytes, 20 of 24, 32 of 36 and 6 of 8.
// The whole message is compared, including the form without a context that only the matrix uses.
TEST(ReadArchiveBinsafe, ShortLengthPrefixedEntries) {
  struct Case {
    const char* label;
    ArchiveEntry entry;
    std::function<void(skarda::ReadArchive&)> read;
    std::string message;
  };
  const Case cases[] = {
      {"vec2 of 4 bytes", ArchiveEntry::vec2("v", 0, 0).as_binsafe(16, floats({1}), true),
       [](skarda::ReadArchive& a) { a.read_vec2(); },
       "failed parsing resource of type ReadArchive.Binsafe [context: cannot read vec2 (2 * float): not "
       "enough space in "
       "rawFloat entry.]"},
      {"bbox of 20 bytes", ArchiveEntry::bbox("b", {}).as_binsafe(16, floats({1, 2, 3, 4, 5}), true),
       [](skarda::ReadArchive& a) { a.read_bbox(); },
       "failed parsing resource of type ReadArchive.Binsafe [context: cannot read bbox (6 * float): not "
       "enough space in "
       "rawFloat entry.]"},
      {"matrix of 32 bytes", ArchiveEntry::raw("m", floats({1, 2, 3, 4, 5, 6, 7, 8})),
       [](skarda::ReadArchive& a) { a.read_mat3x3(); },
       "failed parsing resource of type ReadArchive.Binsafe: cannot read mat3x3 (9 * float): not enough "
       "space in raw "
       "entry."},
      {"raw of 6 read as 8", ArchiveEntry::raw("r", std::vector<std::byte>(6)),
       [](skarda::ReadArchive& a) { a.read_raw(8); },
       "failed parsing resource of type ReadArchive.Binsafe [context: not enough raw bytes to read!]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A failed read leaves the stream inside the entry, so each case gets an archive of its own.
    auto a = open_entries({c.entry});
    EXPECT_EQ(error_of([&] { c.read(*a.archive); }), c.message);
  }
}

// A raw entry longer than the request is not cut: asking for 4 of 6 bytes returns all 6 and logs
// one warning.
TEST(ReadArchiveBinsafe, LongerRawEntriesAreReturnedWhole) {
  auto a = open_entries({ArchiveEntry::raw("r", {std::byte(1), std::byte(2), std::byte(3), std::byte(4),
                                                 std::byte(5), std::byte(6)}),
                         ArchiveEntry::integer("after", 3)});
  LogCapture log;
  auto raw = a->read_raw(4);
  raw->seek(0, skarda::Whence::END);
  EXPECT_EQ(raw->tell(), 6u);
  EXPECT_EQ(log.texts(LogLevel::WARNING, "ReadArchive.Binsafe"),
            std::vector<std::string>{"Reading 4 bytes although 6 are actually available"});
  EXPECT_EQ(a->read_int(), 3);
}

TEST(ReadArchiveBinsafe, Markers) {
  struct Case {
    const char* label;
    std::string marker;
    bool begins;
    skarda::ArchiveObject expected;
  };
  // Spaces and brackets both separate tokens and a run of them counts once, so "[a  b]]1 2] extra"
  // gives a, b, 1, 2 and the rest is ignored. Numbers wrap to their field: 65537 is 65536 + 1 and
  // leaves version 1, and 4294967297 leaves index 1.
  const Case cases[] = {
      {"four tokens", "[obj zCVob 3 9]", true, {"obj", "zCVob", 3, 9}},
      {"runs of spaces and brackets", "[a  b]]1 2] extra", true, {"a", "b", 1, 2}},
      {"version kept in 16 bits", "[a b 65537 4294967297]", true, {"a", "b", 1, 1}},
      {"three tokens", "[% zCVob 0]", false, {}},
      {"no bracket", "% zCVob 0 1", false, {}},
      {"end marker", "[]", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto doc       = archive_test::document(ArchiveEncoding::BINSAFE);
    auto obj       = archive_object("x", 0);
    obj.begin_text = c.marker;
    obj.write_end  = false;
    doc.add(obj).add(ArchiveEntry::integer("k", 1));
    auto a               = archive_test::open(doc);
    const std::size_t at = a.stream->tell();
    skarda::ArchiveObject got;
    EXPECT_EQ(a->read_object_begin(got), c.begins);
    if (c.begins) {
      EXPECT_EQ(got.object_name, c.expected.object_name);
      EXPECT_EQ(got.class_name, c.expected.class_name);
      EXPECT_EQ(got.version, c.expected.version);
      EXPECT_EQ(got.index, c.expected.index);
      EXPECT_EQ(a->read_int(), 1);
    } else {
      // A refused marker is put back, so that the caller can still read the same entry as
      // something else.
      EXPECT_EQ(a.stream->tell(), at);
    }
  }

  auto doc = archive_test::document(ArchiveEncoding::BINSAFE);
  // Without the key table nothing follows the marker, so its end is also the end of the stream.
  // That lets the last check show that read_object_end reports true at the end of the stream too.
  doc.without_key_table();
  auto obj       = archive_object("x", 0);
  obj.begin_text = "[]";
  obj.write_end  = false;
  doc.add(obj);
  auto a = archive_test::open(doc);
  skarda::ArchiveObject got;
  EXPECT_FALSE(a->read_object_begin(got));
  EXPECT_TRUE(a->read_object_end());
  EXPECT_TRUE(a.stream->eof());
  EXPECT_TRUE(a->read_object_end());
}

TEST(ReadArchiveBinsafe, SkipEntryStepsOverEachPayload) {
  struct Case {
    const char* label;
    std::vector<std::byte> entry;
  };
  const auto bytes = [](std::initializer_list<int> v) {
    std::vector<std::byte> b;
    for (int x : v) b.push_back(std::byte(x));
    return b;
  };
  // The first byte is the type tag. Strings, raw and raw float entries follow it with a 16-bit
  // length, so {1, 3, 0, 'a', 'b', 'c'} spans six bytes, and the others have a fixed size. A lone
  // key part is skipped as an entry of its own, and for an unknown tag only the tag byte is
  // passed.
  const Case cases[] = {
      {"string", bytes({1, 3, 0, 'a', 'b', 'c'})},
      {"integer", bytes({2, 1, 2, 3, 4})},
      {"float", bytes({3, 1, 2, 3, 4})},
      {"byte", bytes({4, 1})},
      {"word", bytes({5, 1, 2})},
      {"bool", bytes({6, 1, 0, 0, 0})},
      {"vec3", bytes({7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"color", bytes({8, 1, 2, 3, 4})},
      {"raw", bytes({9, 2, 0, 7, 7})},
      {"raw float", bytes({16, 4, 0, 0, 0, 0, 0})},
      {"enum", bytes({17, 9, 0, 0, 0})},
      {"key part", bytes({18, 0, 0, 0, 0})},
      {"unknown tag", bytes({12})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto doc = archive_test::document(ArchiveEncoding::BINSAFE);
    doc.add(ArchiveBytes::same(c.entry)).add(ArchiveEntry::integer("k", 77));
    auto a = archive_test::open(doc);
    a->skip_object(false);
    EXPECT_EQ(a->read_int(), 77);
  }
}

TEST(ReadArchiveBinsafe, SkippingNestedObjectsEndsAfterTheEndMarker) {
  auto inner = archive_object("zCVob", 2);
  // The bracketed string looks like a marker but is neither a beginning nor an end, so it must not
  // change the nesting depth. The depth goes 1, 2 at the inner object, back to 1 and then 0, where
  // skipping stops.
  inner.add(ArchiveEntry::string("s", "[two words]")).add(ArchiveEntry::vec3("v", 1, 2, 3));
  auto outer = archive_object("zCVob", 1);
  outer.add(ArchiveEntry::integer("a", 1)).add(inner).add(ArchiveEntry::raw("r", std::vector<std::byte>(5)));
  auto doc = archive_test::document(ArchiveEncoding::BINSAFE);
  doc.add(outer).add(ArchiveEntry::integer("after", 9));
  auto a = archive_test::open(doc);
  a->skip_object(false);
  EXPECT_EQ(a->read_int(), 9);
}
}  // namespace
