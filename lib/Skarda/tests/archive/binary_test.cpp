/*
 * Checks the binary archive reader, whose values carry no tags, so each read must ask for the type
 * that was written next. Records begin with their total size, and the reader uses it to tell where
 * an open object ends and where a skip lands. Some tests feed hand-built bytes to `Binary`, others
 * open whole documents to include the text header. One test runs the same records through the
 * ASCII reader as well.
 */
#include "archive_support.h"

#include <skarda/archive/binary.h>
#include <skarda/errors.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
using namespace skarda_kit;
using skarda::ParserError;
using skarda::ReadArchiveBinary;

// Makes skip_entry callable from the tests and keeps the reader's own constructors.
struct Exposed : ReadArchiveBinary {
  using ReadArchiveBinary::ReadArchiveBinary;
  using ReadArchiveBinary::skip_entry;
};

/// The reader over body bytes alone, without the text headers.
struct Binary {
  // Declared in order of dependence: the stream is built over these bytes and the archive on the
  // stream, so they are destroyed the other way round.
  std::vector<std::byte> bytes;
  std::unique_ptr<skarda::Read> stream;
  std::unique_ptr<Exposed> archive;

  explicit Binary(std::vector<std::byte> body)
      : bytes(std::move(body)), stream(skarda::Read::from(bytes.data(), bytes.size())) {
    archive = std::make_unique<Exposed>(skarda::ArchiveHeader{}, stream.get());
  }
  Exposed* operator->() const { return archive.get(); }
  [[nodiscard]] std::size_t tell() const { return stream->tell(); }
};

// Compares only the resource name, not the context, so it fits errors raised at different places
// in the reader.
void expect_binary_error(const std::function<void()>& fn, const char* resource = "ReadArchiveBinary") {
  try {
    fn();
    ADD_FAILURE() << "no error";
  } catch (const ParserError& e) {
    EXPECT_EQ(e.resource_type, resource);
  }
}

/// A record header of the given size with empty names.
ByteWriter record(std::uint32_t size, std::uint32_t index = 0) {
  // Size, version, index and two empty zero-terminated names take 4 + 2 + 4 + 1 + 1 = 12 bytes, so
  // record(12) is a complete object without content.
  ByteWriter w;
  w.u32(size).u16(0).u32(index).u8(0).u8(0);
  return w;
}

TEST(ReadArchiveBinary, EncodingHeader) {
  struct Case {
    const char* label;
    std::string tail;
    const char* context;
    std::int32_t count = 0;
  };
  // The empty line after the second END is optional and may be repeated; the rows with a context
  // must fail to open.
  const Case cases[] = {
      {"count and the empty line", "objects 3\nEND\n\n", nullptr, 3},
      {"count and two empty lines", "objects 3\nEND\n\n\n", nullptr, 3},
      {"no empty line", "objects 3\nEND\n", nullptr, 3},
      {"spaces around the count", "objects    12   \nEND\n", nullptr, 12},
      {"count a letter", "objects x\nEND\n", "reading int"},
      {"objects without s", "object 3\nEND\n", "objects header field missing"},
      {"second line", "objects 3\nENDx\n", "second END missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto doc                  = archive_test::document(ArchiveEncoding::BINARY);
    auto head                 = doc.write_common_header();
    // Taken before the record is appended, this is where the record will start. The reader must
    // stop exactly there: past all line feeds, but without swallowing a byte of the record.
    const std::size_t body_at = head.size() + c.tail.size();
    for (auto b : to_bytes(c.tail)) head.push_back(b);
    for (auto b : record(12, 5).take()) head.push_back(b);
    if (c.context == nullptr) {
      auto a = archive_test::open(head);
      EXPECT_EQ(dynamic_cast<ReadArchiveBinary&>(*a.archive).get_object_count(), c.count);
      EXPECT_EQ(a.stream->tell(), body_at);
    } else {
      // Written out instead of using expect_binary_error because the context is compared here too.
      try {
        archive_test::open(head);
        ADD_FAILURE() << "opened";
      } catch (const ParserError& e) {
        EXPECT_EQ(e.resource_type, "ReadArchiveBinary");
        EXPECT_EQ(e.context, std::optional<std::string>(c.context));
      }
    }
  }
}

// The text tail is shared by the ASCII and binary readers; the binsafe header has none.
TEST(ReadArchiveTextTail, AnyNumberOfLineFeedsAfterTheSecondEndReadsTheSameRecords) {
  struct Record {
    const char* name;
    std::uint32_t index;
    std::int32_t number;
    const char* text;
  };
  const Record records[] = {{"first", 0, 7, "text"}, {"second", 1, -9, "more"}};
  for (const auto encoding : {ArchiveEncoding::ASCII, ArchiveEncoding::BINARY}) {
    // END has a line feed of its own, so 0 to 3 blank lines mean 1 to 4 line feeds.
    for (const std::size_t blank_lines : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + ", line feeds after END: " +
                   std::to_string(blank_lines + 1));
      auto doc        = archive_test::document(encoding);
      doc.blank_lines = blank_lines;
      for (const auto& r : records)
        doc.add(archive_object("zCVob", r.index, r.name)
                    .add(ArchiveEntry::integer("number", r.number))
                    .add(ArchiveEntry::string("text", r.text)));

      auto a = archive_test::open(doc);
      for (const auto& r : records) {
        skarda::ArchiveObject obj;
        // Fatal on failure, since the reads below make sense only inside an opened object.
        ASSERT_TRUE(a->read_object_begin(obj));
        EXPECT_EQ(obj.object_name, r.name);
        EXPECT_EQ(obj.class_name, "zCVob");
        EXPECT_EQ(obj.index, r.index);
        EXPECT_EQ(a->read_int(), r.number);
        EXPECT_EQ(a->read_string(), r.text);
        // More than a check: the end has to be passed before the next record can begin. In ASCII
        // this consumes the marker line, in binary it compares the position with the record's
        // size.
        EXPECT_TRUE(a->read_object_end());
      }
    }
  }
}

TEST(ReadArchiveBinary, RecordsAndTheirEnds) {
  ByteWriter w;
  // The size goes in as 0 first, because it is known only once the names and values are written.
  w.u32(0).u16(0x3001).u32(17).text("obj").u8(0).text("zCVob").u8(0).i32(1).i32(2);
  // The size counts from its own first byte: 10 for the fixed fields, 4 and 6 for the names and 8
  // for the two ints make 28. After the first int the position is 24, so the object is still open;
  // after the second it has ended.
  w.patch_u32(0, static_cast<std::uint32_t>(w.size()));
  Binary a(w.take());

  skarda::ArchiveObject obj;
  ASSERT_TRUE(a->read_object_begin(obj));
  EXPECT_EQ(obj.object_name, "obj");
  EXPECT_EQ(obj.class_name, "zCVob");
  EXPECT_EQ(obj.version, 0x3001);
  EXPECT_EQ(obj.index, 17u);
  EXPECT_EQ(a->read_int(), 1);
  EXPECT_FALSE(a->read_object_end());
  EXPECT_EQ(a->read_int(), 2);
  EXPECT_TRUE(a->read_object_end());

  // At the very end nothing begins and nothing is pushed, so there is nothing to skip.
  EXPECT_FALSE(a->read_object_begin(obj));
  EXPECT_TRUE(a->read_object_end());
  // With true, skip_object relies on an object begun earlier; as none is open, it must raise an
  // error.
  expect_binary_error([&] { a->skip_object(true); });
}

TEST(ReadArchiveBinary, EndTestWithNoObjectOpenAnswersTheEndOfTheStream) {
  // The record is never begun, so its size plays no part and only the stream position decides the
  // answer.
  Binary a(record(12).take());
  EXPECT_FALSE(a->read_object_end());
  a.stream->seek(0, skarda::Whence::END);
  EXPECT_TRUE(a->read_object_end());
}

TEST(ReadArchiveBinary, UntaggedValues) {
  ByteWriter w;
  // A zero byte, a line feed and a carriage return each end a string and are consumed with it;
  // otherwise the next value would start one byte early.
  w.text("one").u8(0).text("two").u8('\n').text("three").u8('\r').i32(-5);
  // Enum and bool take one byte each, and 2 counts as true. Colours are stored as blue, green,
  // red, alpha, so 10 20 30 40 reads as Color(30, 20, 10, 40).
  w.u8(7).u8(2).u8(10).u8(20).u8(30).u8(40).u16(0xBEEF).u8(0xFE).f32(0.5f);
  w.u8(1).u8(2).u8(3).u8(4).u8(5);
  const std::string long_name(150, 'n');
  // The last string has no terminator and must end with the stream.
  w.text(long_name).u8(0).text("cut off");
  Binary a(w.take());

  EXPECT_EQ(a->read_string(), "one");
  EXPECT_EQ(a->read_string(), "two");
  EXPECT_EQ(a->read_string(), "three");
  EXPECT_EQ(a->read_int(), -5);
  EXPECT_EQ(a->read_enum(), 7u);
  EXPECT_TRUE(a->read_bool());
  const auto c = a->read_color();
  EXPECT_EQ(c, skarda::Color(30, 20, 10, 40));
  EXPECT_EQ(a->read_word(), 0xBEEF);
  EXPECT_EQ(a->read_byte(), 0xFE);
  EXPECT_EQ(a->read_float(), 0.5f);

  // The block is a stream of its own, three bytes long. Moving inside it leaves the archive alone,
  // which goes on with 4, the byte after the block.
  auto raw = a->read_raw(3);
  EXPECT_EQ(raw->read_ubyte(), 1);
  raw->seek(0, skarda::Whence::END);
  EXPECT_EQ(raw->tell(), 3u);
  EXPECT_EQ(a->read_byte(), 4);
  EXPECT_EQ(a->read_byte(), 5);
  EXPECT_EQ(a->read_string(), long_name);
  EXPECT_EQ(a->read_string(), "cut off");
  EXPECT_TRUE(a.stream->eof());
  // Reading a string at the very end gives an empty one and no error.
  EXPECT_EQ(a->read_string(), "");
}

TEST(ReadArchiveBinary, RawBlocksAreBoundedByTheStream) {
  Binary a(ByteWriter().u8(9).u8(8).take());
  // A block may reach beyond the stream by up to raw_slack bytes. One byte has been read when the
  // seek starts, so it lands on index 1 + raw_slack, the last byte of the block, which must read
  // as zero.
  auto within = a->read_raw(2 + ReadArchiveBinary::raw_slack);
  EXPECT_EQ(within->read_ubyte(), 9);
  within->seek(static_cast<ssize_t>(ReadArchiveBinary::raw_slack), skarda::Whence::CUR);
  EXPECT_EQ(within->read_ubyte(), 0);  // past the stream: zero

  Binary b(ByteWriter().u8(9).u8(8).take());
  // One byte over the limit is refused. The largest size_t is tried as well, because adding a
  // position to it would wrap round to a small number and slip past a simple comparison.
  expect_binary_error([&] { b->read_raw(3 + ReadArchiveBinary::raw_slack); });
  expect_binary_error([&] { b->read_raw(std::size_t(-1)); });
}

TEST(ReadArchiveBinary, SkippingObjects) {
  // Outer record with two ints and a nested record, then an int after it.
  ByteWriter w;
  w.bytes(record(0).data()).i32(1).i32(2);
  // The nested record starts at 12 + 8 = 20. With its one int it is 16 bytes long, and the 4 after
  // it brings the outer record to 40.
  const std::size_t inner = w.size();
  w.bytes(record(0).data()).i32(3);
  w.patch_u32(inner, static_cast<std::uint32_t>(w.size() - inner));
  w.i32(4);
  w.patch_u32(0, static_cast<std::uint32_t>(w.size()));
  w.i32(5);
  const auto bytes = w.take();

  Binary a(bytes);
  skarda::ArchiveObject obj;
  ASSERT_TRUE(a->read_object_begin(obj));
  EXPECT_EQ(a->read_int(), 1);
  // Skips the rest of the open object from byte 16 to byte 40, over the 2, the whole nested record
  // and the 4, so the next int is 5.
  a->skip_object(true);
  EXPECT_EQ(a->read_int(), 5);

  ByteWriter thirty;
  thirty.bytes(record(30).data()).pad_to(30).i32(6);
  Binary b(thirty.take());
  // With false, the header has not been read yet: the skip reads it and jumps to the record's
  // start plus its size.
  b->skip_object(false);
  EXPECT_EQ(b.tell(), 30u);
  EXPECT_EQ(b->read_int(), 6);

  Binary c(bytes);
  // Untagged values give no hint of their length, so a single entry cannot be skipped; this error
  // carries a different resource name.
  expect_binary_error([&] { c->skip_entry(); }, "archive_reader");
}

TEST(ReadArchiveBinary, SizesThatWouldLeadBackwardsAreRefused) {
  // A record smaller than its own header used to make the end check fail and the skip go back to
  // the record's start, reading it again for ever.
  // The header of this record takes 12 + 1 + 5 bytes.
  for (const std::uint32_t size : {0u, 4u, 11u, 17u}) {
    SCOPED_TRACE(size);
    ByteWriter w;
    // With the names % and zCVob the header takes 18 bytes, so even 17, the largest size tried,
    // ends inside it.
    w.u32(size).u16(0).u32(1).text("%").u8(0).text("zCVob").u8(0).i32(0);
    auto doc = archive_test::document(ArchiveEncoding::BINARY);
    doc.add(ArchiveBytes::same(w.take()));
    auto a = archive_test::open(doc);
    expect_binary_error([&] { a->read_object(skarda::GameVersion::MORRAK_1); });
  }

  for (const std::uint32_t size : {0u, 3u, 4u, 11u}) {
    // The same rule on the skip path: empty names make the header 12 bytes, so 11 is the largest
    // size that must be refused.
    SCOPED_TRACE(size);
    Binary a(record(size).take());
    expect_binary_error([&] { a->skip_object(false); });
  }
}

TEST(ReadArchiveBinary, SizesPastTheEndReadZerosAndSkipToTheEnd) {
  auto doc = archive_test::document(ArchiveEncoding::BINARY);
  auto obj = archive_object("zCVob", 1);
  obj.add(ArchiveEntry::integer("a", 1));
  // Claims far more than the record holds. The object must still load, with the fields beyond the
  // data read as zeros.
  obj.binary_size = 1000;
  doc.add(obj);
  auto a = archive_test::open(doc);
  skarda_kit::LogCapture log;
  // No BareRecords is alive here, so the real zCVob class reads its fields from this short record.
  const auto vob = a->read_object(skarda::GameVersion::MORRAK_1);
  EXPECT_NE(vob, nullptr);
  EXPECT_TRUE(a.stream->eof());

  // Only the 12 header bytes exist, so a skip by 1000 has to stop at the end of the stream.
  Binary b(record(1000).take());
  b->skip_object(false);
  EXPECT_TRUE(b.stream->eof());
}
}  // namespace
