/*
 * Checks how an archive reader turns object records, references and null objects into shared
 * objects, and how it skips what it cannot load, in every encoding the kit lists. A test builds a
 * document from nodes, opens it and reads in stream order, so an expectation often holds only if
 * the reads before it stopped at the right byte. Entries or objects placed after the one under
 * test serve as probes for that position. Where messages are checked, whole lists are compared, so
 * an extra one fails too. The last tests swap in a factory whose objects nest or fail.
 */
#include "archive_support.h"

#include <skarda/cutscene_library.h>
#include <skarda/errors.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/npc.h>
#include <skarda/vobs/zone.h>
#include <skarda/world/vob.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/world_builder.h>

#include <gtest/gtest.h>

namespace {
using namespace skarda_kit;
using archive_test::document;
using archive_test::open;
using skarda::GameVersion;
using skarda::LogLevel;
using skarda::ParserError;

constexpr auto G1 = GameVersion::MORRAK_1;

ArchiveObjectNode vob(std::uint32_t index) {
  return archive_object("zCVob", index);
}

// Takes the node by value, so the caller's copy stays as it was. Tests depend on "a" coming first
// with the value 7.
ArchiveObjectNode with_fields(ArchiveObjectNode obj) {
  obj.add(ArchiveEntry::integer("a", 7)).add(ArchiveEntry::string("b", "text"));
  return obj;
}

// The source name keeps messages from other parsers out of the exact comparisons below.
std::vector<std::string> logged(const LogCapture& log, LogLevel level) {
  return log.texts(level, "ReadArchive");
}

using Strings = std::vector<std::string>;

TEST(ReadObject, NoObjectBeginLogsAndConsumesNothing) {
  const archive_test::BareRecords bare;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto doc = document(encoding);
    doc.add(vob(1));
    // The binary encoding stores no marker an entry could be told from, so only the end of the
    // stream is no object there.
    if (encoding != ArchiveEncoding::BINARY)
      doc.body.insert(doc.body.begin(), {ArchiveEntry::integer("n", 5)});
    auto a = open(doc);
    LogCapture log;

    if (encoding != ArchiveEncoding::BINARY) {
      const auto at = a->get_stream()->tell();
      EXPECT_EQ(a->read_object(G1), nullptr);
      // A failed read must leave the position alone; otherwise the read_int below could not get
      // the 5 that was refused as an object.
      EXPECT_EQ(a->get_stream()->tell(), at);
      EXPECT_EQ(a->read_int(), 5);
    }
    EXPECT_NE(a->read_object(G1), nullptr);
    EXPECT_EQ(a->read_object(G1), nullptr);
    // The read at the end of the stream logs one error and, outside the binary encoding, the read
    // at entry "n" logs another. The parentheses pick the vector constructor that repeats one text
    // 1 or 2 times.
    EXPECT_EQ(logged(log, LogLevel::ERROR),
              Strings(encoding == ArchiveEncoding::BINARY ? 1 : 2, "Expected object, got entry."));
  }
}

TEST(ReadObject, ReferencesResolveThroughTheCache) {
  const archive_test::BareRecords bare;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto with_children = archive_reference(1);
    // This reference still resolves to object 1, but its contents must be passed over as a whole,
    // including the nested object.
    with_children.add(ArchiveEntry::integer("x", 1)).add(vob(50));
    auto doc = document(encoding);
    doc.add(archive_reference(2))
        .add(vob(1))
        .add(archive_object("oCItem:zCVob", 2))
        .add(archive_reference(1))
        .add(with_children)
        .add(archive_reference(9))
        .add(archive_reference(2))
        .add(vob(3));
    auto a = open(doc);
    LogCapture log;

    EXPECT_EQ(a->read_object(G1), nullptr);  // comes later in the file
    const auto first  = a->read_object(G1);
    const auto second = a->read_object(G1);
    EXPECT_EQ(a->read_object(G1), first);
    EXPECT_EQ(a->read_object(G1), first);
    // Null alone would not tell an unresolved 9 from a leftover entry "x"; the exact message lists
    // below do.
    EXPECT_EQ(a->read_object(G1), nullptr);
    EXPECT_EQ(a->read_object(G1), second);
    const auto last = std::dynamic_pointer_cast<skarda::VirtualObject>(a->read_object(G1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, 3u);

    // Reference 2 is reported once only: by the time it comes up again, object 2 has been read and
    // cached.
    EXPECT_EQ(logged(log, LogLevel::WARNING),
              (Strings{"Unresolved reference: 2", "Unresolved reference: 9"}));
    EXPECT_EQ(logged(log, LogLevel::ERROR), Strings{"Invalid reference object: has children"});
  }
}

TEST(ReadObject, NullObjectsAndUnknownClassesAreSkipped) {
  const archive_test::BareRecords bare;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto null_object = with_fields(archive_null("visual"));
    // The nested object 40 gives the last reference of the document something to miss.
    null_object.add(with_fields(vob(40)));
    auto doc = document(encoding);
    doc.add(null_object)
        .add(vob(1))
        .add(with_fields(archive_object("zCNoSuchClass", 2)))
        .add(archive_object("zCEmptyUnknown", 3))
        .add(vob(4))
        .add(archive_reference(40));
    auto a = open(doc);
    LogCapture log;

    EXPECT_EQ(a->read_object(G1), nullptr);
    // Checked before reading on, because the unknown classes that follow do log. Passing over a
    // null object is silent even when it has contents.
    EXPECT_TRUE(log.entries().empty());
    EXPECT_NE(a->read_object(G1), nullptr);
    EXPECT_EQ(a->read_object(G1), nullptr);
    EXPECT_EQ(a->read_object(G1), nullptr);
    const auto after = std::dynamic_pointer_cast<skarda::VirtualObject>(a->read_object(G1));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->id, 4u);
    // Objects inside skipped ones are not cached.
    EXPECT_EQ(a->read_object(G1), nullptr);

    EXPECT_EQ(logged(log, LogLevel::ERROR),
              (Strings{"Unknown object type: zCNoSuchClass", "Unknown object type: zCEmptyUnknown"}));
    // Only zCNoSuchClass had fields left over, so it gets this warning on top of its error;
    // zCEmptyUnknown has nothing to skip and gets the error alone.
    EXPECT_EQ(logged(log, LogLevel::WARNING),
              (Strings{"Object not fully loaded: zCNoSuchClass", "Unresolved reference: 40"}));
  }
}

TEST(ReadObject, FieldsTheShellDoesNotReadAreSkippedWithAWarning) {
  const archive_test::BareRecords bare;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto trigger = with_fields(archive_object("zCTrigger:zCVob", 11));
    trigger.add(with_fields(archive_object("zCVobLight:zCVob", 12))).add(ArchiveEntry::floating("f", 1.5f));
    auto doc = document(encoding);
    doc.add(trigger).add(ArchiveEntry::integer("after", 99));
    auto a = open(doc);
    LogCapture log;

    const auto obj = std::dynamic_pointer_cast<skarda::VirtualObject>(a->read_object(G1));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->get_object_type(), skarda::ObjectType::zCTrigger);
    EXPECT_EQ(obj->type, skarda::VirtualObjectType::zCTrigger);
    EXPECT_EQ(obj->id, 11u);
    // The nested light has unread fields too, yet there is one warning: it is skipped as part of
    // the trigger and not loaded as an object.
    EXPECT_EQ(logged(log, LogLevel::WARNING), Strings{"Object not fully loaded: zCTrigger:zCVob"});
    EXPECT_EQ(a->read_int(), 99);
  }
}

TEST(ReadObject, ALaterObjectOfTheSameIndexReplacesTheCachedOne) {
  const archive_test::BareRecords bare;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto doc = document(encoding);
    doc.add(vob(3)).add(archive_object("oCItem:zCVob", 3)).add(archive_reference(3));
    auto a = open(doc);
    a->read_object(G1);
    const auto second = a->read_object(G1);
    // The cache maps an index to the object read last under it, so the reference gives the item
    // and not the first vob 3.
    EXPECT_EQ(a->read_object(G1), second);
    EXPECT_EQ(second->get_object_type(), skarda::ObjectType::oCItem);
  }
}

TEST(ReadObject, TypedReadMatchesTheExactType) {
  skarda_kit::VobRecord base;
  base.second_edition = false;
  const auto item = [&](std::uint32_t index) {
    auto n = skarda_kit::vob_object(base, index, "oCItem:zCVob");
    n.add(ArchiveEntry::string("itemInstance", "ITEM"));
    return n;
  };
  // VZoneMusicDefault derives from VZoneMusic, so a test by base class would accept this record.
  // The typed read compares the exact type and throws for VZoneMusic.
  auto music = skarda_kit::vob_object(base, 2, "oCZoneMusicDefault:oCZoneMusic:zCVob");
  music.add(ArchiveEntry::boolean("enabled", true)).add(ArchiveEntry::integer("priority", 1));
  music.add(ArchiveEntry::boolean("ellipsoid", false)).add(ArchiveEntry::floating("reverbLevel", 0));
  music.add(ArchiveEntry::floating("volumeLevel", 1)).add(ArchiveEntry::boolean("loop", false));
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto doc = document(encoding);
    doc.add(item(1)).add(music).add(archive_null()).add(item(3));
    auto a = open(doc);

    try {
      a->read_object<skarda::VNpc>(G1);
      ADD_FAILURE() << "read";
    } catch (const ParserError& e) {
      EXPECT_EQ(e.resource_type, "ReadArchive");
      EXPECT_EQ(e.context, std::optional<std::string>("Read unexcected object!"));
    }
    // This read meets the music zone only because the failed one before it had already moved past
    // item 1. A type mismatch consumes the object.
    EXPECT_THROW(a->read_object<skarda::VZoneMusic>(G1), ParserError);
    // A null object fits any requested type: the result is null and nothing is thrown.
    EXPECT_EQ(a->read_object<skarda::VNpc>(G1), nullptr);
    const auto item = a->read_object<skarda::VItem>(G1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, 3u);
  }
}

TEST(SkipObject, NextItemOrRestOfTheCurrentObject) {
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto outer = with_fields(vob(1));
    // The entry behind the nested object tells whether a skip covers the whole of the outer one. A
    // skip that ended with the inner object would leave 3 to be read where 4 is expected.
    outer.add(with_fields(vob(2))).add(ArchiveEntry::integer("tail", 3));
    auto doc = document(encoding);
    if (encoding != ArchiveEncoding::BINARY)
      doc.add(ArchiveEntry::integer("first", 6)).add(ArchiveEntry::integer("second", 8));
    doc.add(outer).add(ArchiveEntry::integer("between", 4)).add(outer).add(ArchiveEntry::integer("last", 5));
    auto a = open(doc);

    if (encoding != ArchiveEncoding::BINARY) {
      a->skip_object(false);  // exactly one entry
      // A binsafe key part counts as an entry of its own.
      if (encoding == ArchiveEncoding::BINSAFE) a->skip_object(false);
      EXPECT_EQ(a->read_int(), 8);
    }
    a->skip_object(false);  // one object with everything nested in it
    EXPECT_EQ(a->read_int(), 4);

    skarda::ArchiveObject obj;
    // Once the beginning has been consumed, the reader stands inside the object, which is the
    // state skip_object(true) is for. It passes "b", the nested object and "tail", so the next
    // value is 5.
    ASSERT_TRUE(a->read_object_begin(obj));
    EXPECT_EQ(a->read_int(), 7);
    a->skip_object(true);
    EXPECT_EQ(a->read_int(), 5);
  }
}

TEST(SkipObject, StopsAtTheEndOfACutOffArchive) {
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto inner = with_fields(archive_object("zCNoSuchClass", 2));
    inner.add(with_fields(vob(3)));
    auto outer = with_fields(vob(1));
    outer.add(inner).add(ArchiveEntry::integer("tail", 3));
    auto doc = document(encoding);
    doc.add(outer);
    const auto bytes = doc.write();

    // Cut at every byte of the body: each read ends, whatever it finds.
    for (std::size_t cut = bytes.size() / 3; cut < bytes.size(); ++cut) {
      auto part = std::vector<std::byte>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      if (encoding == ArchiveEncoding::BINSAFE) {
        // Keep the key table reachable: the reader looks for it before the body.
        part.resize(bytes.size(), std::byte(0));
      }
      LogCapture quiet(LogLevel::ERROR);
      // Nothing is asserted here: the test passes by coming to an end. Opening is inside the block
      // because it may meet the cut as well, and an exception of another type still fails the
      // test.
      try {
        auto a = open(part);
        a->read_object(G1);
        a->read_object(G1);
      } catch (const ParserError&) {
        // A field reader may meet the cut; the point is that nothing loops.
      }
    }
  }
}

TEST(SkipObject, SkippingAtTheEndOfTheStreamEnds) {
  const archive_test::BareRecords bare;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto doc = document(encoding);
    doc.without_key_table().add(vob(1));
    auto a = open(doc);
    a->read_object(G1);
    skarda::ArchiveObject obj;
    // At the end of the stream no object begins, yet read_object_end answers true, so a loop that
    // waits for the end of an object stops there.
    EXPECT_FALSE(a->read_object_begin(obj));
    EXPECT_TRUE(a->read_object_end());
    if (encoding != ArchiveEncoding::BINARY) {
      a->skip_object(true);
      a->skip_object(false);
    }
    EXPECT_TRUE(a->get_stream()->eof());
  }
}

// Objects whose load reads nested objects, standing in for the records of later layers.
struct Nesting : skarda::CutsceneLibrary {
  std::vector<std::shared_ptr<skarda::Object>> children;
  void load(skarda::ReadArchive& r, GameVersion version) override {
    // The count comes first, then that many objects through the same reader. Each nested Nesting
    // runs this load again, which is how a document controls the depth of recursion. Null results
    // are kept as children too.
    const int n = r.read_int();
    for (int i = 0; i < n; ++i) children.push_back(r.read_object(version));
  }
};

// Throws before reading a field, which leaves the reader inside the object; the caller has to skip
// the rest before it can go on.
struct Failing : skarda::CutsceneProps {
  void load(skarda::ReadArchive&, GameVersion) override { throw ParserError("test", "load failed"); }
};

// Installs the factory hook for the lifetime of the guard, so it must be created before the first
// read. The destructor sets the hook to null and does not restore an earlier one, so two guards
// must not overlap.
class Factory {
 public:
  Factory() { skarda::detail::set_object_factory(&create); }
  ~Factory() { skarda::detail::set_object_factory(nullptr); }

 private:
  static std::shared_ptr<skarda::Object> create(skarda::ObjectType type) {
    if (type == skarda::ObjectType::zCCSLib) return std::make_shared<Nesting>();
    if (type == skarda::ObjectType::zCCSProps) return std::make_shared<Failing>();
    // Other types still get the library's own classes.
    return skarda::detail::create_object(type);
  }
};

ArchiveObjectNode nesting(std::uint32_t index) {
  auto obj = archive_object("zCCSLib", index);
  obj.add(ArchiveEntry::integer("n", 0));
  return obj;
}

// Needs a parent made by nesting() with no child yet. It overwrites the count in items[0] with 1
// and appends the child; a second call would add a child that the count does not cover. If the
// first item were not an entry, std::get would throw.
void nest(ArchiveObjectNode& parent, ArchiveObjectNode child) {
  std::get<ArchiveEntry>(parent.items[0].value) = ArchiveEntry::integer("n", 1);
  parent.add(std::move(child));
}

TEST(ReadObject, AnObjectIsCachedBeforeItLoads) {
  Factory factory;
  for (auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    auto root = nesting(5);
    nest(root, archive_reference(5));
    auto doc = document(encoding);
    doc.add(root).add(archive_object("zCCSProps", 6)).add(archive_reference(6));
    auto a = open(doc);

    const auto lib = std::dynamic_pointer_cast<Nesting>(a->read_object(G1));
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->children.size(), 1u);
    // Object 5 holds a reference to itself that is resolved while its own load is still running,
    // so this works only if the object enters the cache before load is called.
    EXPECT_EQ(lib->children[0], lib);
    lib->children.clear();  // break the cycle

    EXPECT_THROW(a->read_object(G1), ParserError);
    // Go on after the failed object; it stays cached all the same.
    a->skip_object(true);
    const auto props = a->read_object(G1);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->get_object_type(), skarda::ObjectType::zCCSProps);
  }
}

TEST(ReadObject, NestingIsCappedInsteadOfOverflowingTheStack) {
  Factory factory;
  for (auto encoding : all_encodings) {
    for (const std::size_t depth :
         {skarda::ReadArchive::max_object_depth, skarda::ReadArchive::max_object_depth + 1}) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + " " + std::to_string(depth));
      auto chain = nesting(static_cast<std::uint32_t>(depth));
      // Builds the chain from the inside out. With a depth of 3, object 3 is wrapped by 2 and then
      // by 1, which makes three objects with 1 outermost.
      for (std::size_t i = depth - 1; i > 0; --i) {
        auto parent = nesting(static_cast<std::uint32_t>(i));
        nest(parent, std::move(chain));
        chain = std::move(parent);
      }
      auto doc = document(encoding);
      doc.add(chain);
      auto a = open(doc);
      // The limit itself must still load; one level more must throw.
      if (depth <= skarda::ReadArchive::max_object_depth) {
        EXPECT_NE(a->read_object(G1), nullptr);
      } else {
        try {
          a->read_object(G1);
          ADD_FAILURE() << "read";
        } catch (const ParserError& e) {
          EXPECT_EQ(e.resource_type, "ReadArchive");
        }
      }
    }
  }
}
}  // namespace
