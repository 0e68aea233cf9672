/*
 * Saves a Vfs as an archive and checks the result in two ways: header fields are read at their
 * fixed offsets, and the bytes are mounted again and compared with the source tree. The remaining
 * tests deal with the time stamp, both the current time used when zero is passed and the
 * conversion to DOS time and back in several zones. DOS times are interpreted in the process's
 * time zone, so tests set that zone explicitly.
 */
#include <skarda/vfs.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/time_zone.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {
using skarda::GameVersion;
using skarda::Vfs;
using skarda::VfsNode;
using skarda::VfsNodeType;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

// Walks both trees in step and expects children in the same order, not merely the same set. The
// time is checked on b alone, because saving stamps one time on the whole archive whatever the
// source nodes carried.
void expect_same_tree(const VfsNode& a, const VfsNode& b, std::time_t time) {
  // The loop tests only ia for its end, so unequal sizes must stop here before ib could run past
  // its own.
  ASSERT_EQ(a.children().size(), b.children().size()) << a.name();
  auto ia = a.children().begin();
  auto ib = b.children().begin();
  for (; ia != a.children().end(); ++ia, ++ib) {
    EXPECT_EQ(ia->name(), ib->name());
    EXPECT_EQ(ib->time(), time) << ib->name();
    ASSERT_EQ(ia->type(), ib->type());
    if (ia->type() == VfsNodeType::DIRECTORY) {
      expect_same_tree(*ia, *ib, time);
    } else {
      auto ra = ia->open_read(), rb = ib->open_read();
      EXPECT_EQ(ra->read_string(ra->remaining()), rb->read_string(rb->remaining())) << ia->name();
    }
  }
}

TEST(VdfSave, RoundTripGivesBackTheTree) {
  skarda_kit::set_time_zone("UTC");
  auto source_image =
      VdfBuilder({VdfItem::file("ROOT.TGA", "root bytes"),
                  VdfItem::dir("_WORK", {VdfItem::dir("DATA", {VdfItem::file("A.DAT", "a"),
                                                               VdfItem::file("B.DAT", "bbbb")}),
                                         VdfItem::file("README", "text")}),
                  VdfItem::dir("EMPTY", {VdfItem::dir("NOTHING", {VdfItem::file("ONE", "1")})})})
          .build();
  Vfs source;
  source.mount_disk(source_image.data(), source_image.size(), skarda::VfsOverwriteBehavior::OLDER);

  // This is 05:01:02 UTC on 2009-01-01. DOS times count seconds in steps of two, so an odd second
  // would not come back unchanged.
  const std::time_t when = 1230768000 + 3600 * 5 + 62;  // even seconds survive the DOS format
  for (auto version : {GameVersion::MORRAK_1, GameVersion::MORRAK_2}) {
    std::vector<std::byte> out;
    source.save(skarda::Write::to(&out).get(), version, when);

    // The header: 0x1A padding after the comment, the edition's signature, flags and layout.
    ASSERT_GE(out.size(), 296u);
    EXPECT_EQ(out[255], std::byte{0x1A});
    const auto expected_sig =
        version == GameVersion::MORRAK_1 ? skarda::VFS_DISK_SIGNATURE_Q1 : skarda::VFS_DISK_SIGNATURE_Q2;
    EXPECT_EQ(std::memcmp(out.data() + 256, expected_sig.data(), 16), 0);
    // The comment takes 256 bytes and the signature 16, so the numeric fields start at 272 and
    // their 24 bytes end the header at 296.
    auto header = skarda::Read::from(out.data() + 272, 24);
    // Directories count as entries but not as files: four directories and five files make nine.
    EXPECT_EQ(header->read_uint(), 9u);  // entries
    EXPECT_EQ(header->read_uint(), 5u);  // files
    EXPECT_EQ(skarda::vfs_dos_to_unix_time(header->read_uint()), when);
    // The sum of the content lengths in bytes: "root bytes", "a", "bbbb", "text" and "1", 20 in
    // total.
    EXPECT_EQ(header->read_uint(), 10u + 1 + 4 + 4 + 1);
    EXPECT_EQ(header->read_uint(), 296u);
    EXPECT_EQ(header->read_uint(), 0x50u);

    skarda_kit::LogCapture capture(skarda::LogLevel::DEBUG);
    Vfs back;
    back.mount_disk(out.data(), out.size(), skarda::VfsOverwriteBehavior::OLDER);
    expect_same_tree(source.root(), back.root(), when);
    EXPECT_TRUE(capture.contains(
        skarda::LogLevel::DEBUG, "Vfs",
        version == GameVersion::MORRAK_1 ? "Morrak 1 disk detected" : "Morrak 2 disk detected"));
  }
}

TEST(VdfSave, ZeroTimeMeansNow) {
  Vfs vfs;
  const std::byte b[] = {std::byte{1}};
  vfs.mount(VfsNode::file("x", skarda::VfsFileDescriptor(b, 1)), "/", skarda::VfsOverwriteBehavior::ALL);
  std::vector<std::byte> out;
  const std::time_t before = std::time(nullptr);
  vfs.save(skarda::Write::to(&out).get(), GameVersion::MORRAK_2, 0);
  std::uint32_t dos;
  // The time is the third 32-bit field after the signature: 272 + 2 * 4 = 280.
  std::memcpy(&dos, out.data() + 280, 4);
  skarda_kit::set_time_zone("UTC");
  const std::time_t stamped = skarda::vfs_dos_to_unix_time(dos);
  // The stamp can fall slightly before the first clock reading, because DOS time drops odd
  // seconds, or after it if the clock ticks during the save. Hence a tolerance in both directions.
  EXPECT_LE(std::abs(double(stamped - before)), 4.0);
}
}  // namespace

namespace {
// The archive's time stamp is local standard time: saving and mounting again must give back the same
// instant in any zone, summer dates included.
TEST(VdfSave, TimeStampRoundTripsInEveryZone) {
  const std::time_t winter = 1230768000 + 3600 * 5 + 62;    // 2009-01-01
  const std::time_t summer = 1246406400 + 3600 * 13 + 120;  // 2009-07-01
  // The zones cover a fixed offset, daylight saving by rule and by zone database, and an offset of
  // five and a half hours. In Berlin the July instant falls in summer time, where treating the
  // stamp as plain local time would shift it by an hour.
  for (const char* zone : {"UTC", "CET-1", "EST5EDT", "Europe/Berlin", "Asia/Kolkata"}) {
    skarda_kit::set_time_zone(zone);
    for (std::time_t when : {winter, summer}) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(when));
      EXPECT_EQ(skarda::vfs_dos_to_unix_time(skarda::vfs_unix_to_dos_time(when)), when);
    }
  }
  // The zone set in the loop outlasts the test, so it is put back for whatever runs next in this
  // process.
  skarda_kit::set_time_zone("UTC");
}
}  // namespace
