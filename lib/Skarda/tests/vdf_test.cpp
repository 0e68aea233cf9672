/*
 * Exercises mounting of archives end to end: from memory, from a path and from a stream. Images
 * made by the builder are mounted into a Vfs, and the tests look at the resulting nodes, their
 * content and times, the log and the errors. They also fix the rules for meeting entries, where
 * directories merge and a conflict with a file is settled by archive date. Memory mounts refer to
 * the caller's bytes, so the fixture's mount helper stores each image before passing its address
 * on, whereas the stream form keeps its own copy.
 */
#include <skarda/errors.h>
#include <skarda/vfs.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/node_content.h>
#include <skarda_kit/time_zone.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>

namespace {
using skarda_kit::node_content;
using skarda::LogLevel;
using skarda::Vfs;
using skarda::VfsBrokenDiskError;
using skarda::VfsNode;
using skarda::VfsOverwriteBehavior;
using skarda_kit::HostFolder;
using skarda_kit::LogCapture;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

constexpr auto OLDER = VfsOverwriteBehavior::OLDER;
// The whole message is compared, so this text has to change together with the one thrown for
// compressed archives.
const std::string compressed_text =
    "VFS disk signature not recognized: \"Detected compressed VDF (build Skarda with SR_ENABLE_ZIPPED_VDF=ON "
    "to "
    "enable support)\"";

// Holds the images for as long as a test runs. Fixture members outlive the locals of the test
// body, so a Vfs declared in a test is destroyed before the bytes it refers to.
class Vdf : public testing::Test {
 protected:
  // DOS times go through mktime as local time.
  void SetUp() override { skarda_kit::set_time_zone("UTC"); }

  /// Archives mounted from memory must outlive the Vfs; the fixture keeps them.
  void mount(Vfs& vfs, std::vector<std::byte> image, VfsOverwriteBehavior overwrite = OLDER) {
    // The image is moved into the fixture first and its address taken afterwards, so the pointer
    // given to mount_disk belongs to the stored vector and not to the parameter.
    _m_images.push_back(std::move(image));
    vfs.mount_disk(_m_images.back().data(), _m_images.back().size(), overwrite);
  }

  // Appending to a deque leaves references to existing elements valid, so a test can keep a
  // reference to one image while more are added.
  std::deque<std::vector<std::byte>> _m_images;
};

TEST_F(Vdf, MountsTheCatalogueWithTrimmedNamesAndTheArchiveTime) {
  VdfBuilder b({VdfItem::dir("TEXTURES", {VdfItem::file("WALL.TGA", "wall"),
                                          VdfItem::dir("SUB", {VdfItem::file("X", "x")})}),
                VdfItem::file("FOO.TGA", "foo")});
  // Seven characters and 57 spaces fill a name of 64. The lookups below succeed only if the
  // trailing spaces are removed while mounting.
  b.entries()[b.index_of("FOO.TGA")].name = "FOO.TGA" + std::string(57, ' ');
  b.date(2009, 1, 1);
  Vfs vfs;
  mount(vfs, b.build());

  EXPECT_EQ(vfs.resolve("FOO.TGA")->name(), "FOO.TGA");
  EXPECT_EQ(node_content(vfs.find("foo.tga")), "foo");
  EXPECT_EQ(node_content(vfs.resolve("textures/wall.tga")), "wall");
  // X lies two directories down: find searches the whole tree for a bare name, while resolve
  // follows a path from the root.
  EXPECT_EQ(node_content(vfs.find("x")), "x");
  for (const char* path : {"TEXTURES", "TEXTURES/WALL.TGA", "TEXTURES/SUB", "TEXTURES/SUB/X", "FOO.TGA"})
    EXPECT_EQ(vfs.resolve(path)->time(), 1230768000) << path;
  EXPECT_EQ(skarda::vfs_dos_to_unix_time(skarda_kit::dos_time(2009, 1, 1)), 1230768000);
  // 13:14:30 is 13 * 3600 + 14 * 60 + 30 = 47670 seconds after midnight. The 30 seconds are even,
  // so DOS time can hold them.
  EXPECT_EQ(skarda::vfs_dos_to_unix_time(skarda_kit::dos_time(2009, 1, 1, 13, 14, 30)), 1230768000 + 47670);
}

TEST_F(Vdf, FilesAreReadInPlace) {
  Vfs vfs;
  auto image = VdfBuilder({VdfItem::file("A.TGA", "abc")}).build();
  _m_images.push_back(std::move(image));
  const auto& held = _m_images.back();
  vfs.mount_disk(held.data(), held.size(), OLDER);
  const auto* node = vfs.find("a.tga");
  auto r           = node->open_read();
  // The stream reads the archive's own bytes: a byte changed there shows through.
  const std::size_t at = held.size() - 3;
  _m_images.back()[at] = std::byte{'z'};
  EXPECT_EQ(r->read_string(3), "zbc");
}

// An offset of zero would point into the header if taken literally. It is read as a default
// instead, so the catalogue is looked for at byte 296.
TEST_F(Vdf, ZeroCatalogueOffsetMeansRightAfterTheHeader) {
  Vfs vfs;
  mount(vfs, VdfBuilder({VdfItem::file("A", "1")}).catalogue_offset_zero().build());
  EXPECT_EQ(node_content(vfs.find("a")), "1");
}

// The flags are examined before the signature. Compressed archives are thus reported as such even
// with a foreign signature, and unknown flags log a warning first and let the mount continue to
// the signature check.
TEST_F(Vdf, SignaturesAndFlags) {
  struct Case {
    const char* label;
    std::string signature;
    std::uint32_t flags;
    bool mounts;
    std::string error;
    std::vector<LogCapture::Entry> logs;
  };
  const std::string foreign("NOT_A_VDF_HEADER", 16);
  const Case cases[] = {
      {"first edition",
       std::string(skarda::VFS_DISK_SIGNATURE_Q1),
       0x50,
       true,
       "",
       {{LogLevel::DEBUG, "Vfs", "Morrak 1 disk detected"}}},
      {"second edition",
       std::string(skarda::VFS_DISK_SIGNATURE_Q2),
       0x50,
       true,
       "",
       {{LogLevel::DEBUG, "Vfs", "Morrak 2 disk detected"}}},
      {"archive tool",
       std::string(skarda::VFS_DISK_SIGNATURE_VDFSTOOL),
       0x50,
       true,
       "",
       {{LogLevel::INFO, "Vfs", "VDFS tool disk detected"}}},
      {"unknown flags",
       std::string(skarda::VFS_DISK_SIGNATURE_Q2),
       0x1234,
       true,
       "",
       {{LogLevel::WARNING, "Vfs", "Unknown volume flags: 0x1234 (4660), assuming uncompressed"},
        {LogLevel::DEBUG, "Vfs", "Morrak 2 disk detected"}}},
      {"compressed", std::string(skarda::VFS_DISK_SIGNATURE_Q1), 0xA0, false, compressed_text, {}},
      {"compressed before foreign signature", foreign, 0xA0, false, compressed_text, {}},
      {"foreign signature",
       foreign,
       0x50,
       false,
       "VFS disk signature not recognized: \"NOT_A_VDF_HEADER\"",
       {}},
      {"signature with a format directive",
       std::string("%s%s%n%s%s%s%s%s", 16),
       0x77,
       false,
       "VFS disk signature not recognized: \"%s%s%n%s%s%s%s%s\"",
       {{LogLevel::WARNING, "Vfs", "Unknown volume flags: 0x77 (119), assuming uncompressed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // At DEBUG the per-entry TRACE lines stay out of the capture, which lets each case list its
    // log completely.
    LogCapture capture(LogLevel::DEBUG);
    Vfs vfs;
    auto image = VdfBuilder({VdfItem::file("A.TGA", "a")}).signature(c.signature).flags(c.flags).build();
    try {
      mount(vfs, std::move(image));
      // Reached only when mount_disk did not throw; the handler makes the opposite check, so a
      // wrong outcome fails on either path.
      EXPECT_TRUE(c.mounts);
    } catch (const VfsBrokenDiskError& e) {
      EXPECT_FALSE(c.mounts);
      EXPECT_EQ(e.what(), c.error);
    }
    EXPECT_EQ(vfs.find("a.tga") != nullptr, c.mounts);
    // The full list is compared, including order, so an additional message fails the case just as
    // a missing one does.
    EXPECT_EQ(capture.entries(), c.logs);
  }
}

TEST_F(Vdf, TracesEachEntry) {
  LogCapture capture(LogLevel::TRACE);
  Vfs vfs;
  mount(vfs, VdfBuilder({VdfItem::dir("DIR", {VdfItem::file("A", "12")})}).build());
  mount(vfs, VdfBuilder({VdfItem::dir("dir", {VdfItem::file("B", "b")})}).build());  // meets DIR
  const auto traces = capture.texts(LogLevel::TRACE, "Vfs");
  ASSERT_GE(traces.size(), 3u);
  // For a directory the offset is the index of its first child entry, here 1. For a file it is the
  // byte position of the content in hexadecimal: 1c8 is 456, or 296 + 2 * 80.
  EXPECT_EQ(traces[0], "Parsing node name='DIR' offset=1 size=0 dir=1 last=1 existing='(NIL)'");
  EXPECT_EQ(traces[1], "Parsing node name='A' offset=1c8 size=2 dir=0 last=1 existing='(NIL)'");
  EXPECT_EQ(traces[2].substr(0, 26), "Parsing node name='dir' of");
  // The second archive's 'dir' matches the 'DIR' already mounted, and the trace reports the
  // existing node by its own spelling.
  EXPECT_NE(traces[2].find("existing='DIR'"), std::string::npos);
}

TEST_F(Vdf, DirectoriesMergeAcrossCaseAndKeepTheFirstName) {
  Vfs vfs;
  mount(vfs, VdfBuilder({VdfItem::dir("Textures", {VdfItem::file("A.TGA", "a")})}).date(2001, 1, 1).build());
  mount(vfs, VdfBuilder({VdfItem::dir("TEXTURES", {VdfItem::file("B.TGA", "b")})}).date(2005, 1, 1).build());
  ASSERT_EQ(vfs.root().children().size(), 1u);
  EXPECT_EQ(vfs.resolve("textures")->name(), "Textures");
  // Merging changes neither the name nor the time of the directory mounted first. The file added
  // to it still carries the 2005 date of its own archive.
  EXPECT_EQ(vfs.resolve("textures")->time(), skarda::vfs_dos_to_unix_time(skarda_kit::dos_time(2001, 1, 1)));
  EXPECT_NE(vfs.resolve("textures/a.tga"), nullptr);
  EXPECT_EQ(vfs.resolve("textures/b.tga")->time(),
            skarda::vfs_dos_to_unix_time(skarda_kit::dos_time(2005, 1, 1)));
}

TEST_F(Vdf, DataBeyondTheEndIsSkippedButItsLastFlagStillEndsTheDirectory) {
  VdfBuilder b(
      {VdfItem::dir("D", {VdfItem::file("IN", "1"), VdfItem::file("OUT", "2")}), VdfItem::file("NEXT", "3")});
  // OUT is the last entry of D and also of the catalogue. If skipping it dropped its last flag as
  // well, the walk of D would go on into the file contents that follow.
  b.data_beyond_end(b.index_of("OUT"));
  Vfs vfs;
  mount(vfs, b.build());
  EXPECT_NE(vfs.resolve("d/in"), nullptr);
  EXPECT_EQ(vfs.resolve("d/out"), nullptr);
  EXPECT_EQ(node_content(vfs.resolve("next")), "3");
  EXPECT_EQ(vfs.resolve("d")->children().size(), 1u);
}

TEST_F(Vdf, OlderKeepsTheLaterDatedArchiveWhateverTheOrder) {
  auto early = [] {
    return VdfBuilder({VdfItem::dir("D", {VdfItem::file("a.tga", "early")})}).date(2001, 5, 5).build();
  };
  auto late = [] {
    return VdfBuilder({VdfItem::dir("D", {VdfItem::file("A.TGA", "late")})}).date(2003, 5, 5).build();
  };
  auto same = [] {
    return VdfBuilder({VdfItem::dir("D", {VdfItem::file("a.tga", "same")})}).date(2001, 5, 5).build();
  };

  // The names also differ in case, a.tga against A.TGA, so both orders show that the two files are
  // treated as one and that the later date wins.
  for (bool late_first : {false, true}) {
    Vfs vfs;
    if (late_first) {
      mount(vfs, late());
      mount(vfs, early());
    } else {
      mount(vfs, early());
      mount(vfs, late());
    }
    EXPECT_EQ(node_content(vfs.find("a.tga")), "late") << late_first;
  }
  Vfs vfs;
  mount(vfs, early());
  mount(vfs, same());
  // With equal dates the file mounted first stays: a replacement has to be strictly newer.
  EXPECT_EQ(node_content(vfs.find("a.tga")), "early");
}

TEST_F(Vdf, DirectoryEntryMeetingAFileFollowsTheConflictRules) {
  auto file_first = [] { return VdfBuilder({VdfItem::file("DATA", "file")}).date(2002, 1, 1).build(); };
  // The year decides the conflict with the 2002 file: 2001 makes the directory older, 2004 newer.
  // AFTER stands behind DATA in the root to show that the walk continues past a skipped subtree.
  auto dir_at     = [](int year) {
    return VdfBuilder({VdfItem::dir("DATA", {VdfItem::file("INNER", "i"),
                                             VdfItem::dir("DEEP", {VdfItem::file("X", "x")})}),
                       VdfItem::file("AFTER", "after")})
        .date(year, 1, 1)
        .build();
  };

  Vfs stays;
  mount(stays, file_first());
  mount(stays, dir_at(2001));  // older: the file stays and the whole subtree is skipped
  EXPECT_EQ(node_content(stays.resolve("data")), "file");
  EXPECT_EQ(stays.find("inner"), nullptr);
  EXPECT_EQ(stays.find("x"), nullptr);
  EXPECT_EQ(node_content(stays.find("after")), "after");  // the walk goes on with the next entry

  Vfs wins;
  mount(wins, file_first());
  mount(wins, dir_at(2004));
  ASSERT_EQ(wins.resolve("data")->type(), skarda::VfsNodeType::DIRECTORY);
  // Once the newer directory has replaced the file, its nested content must be mounted too, down
  // to the second level.
  EXPECT_EQ(node_content(wins.resolve("data/deep/x")), "x");
}

TEST_F(Vdf, LoadOrderWithBrokenArchivesMountsEveryOtherOne) {
  HostFolder host;
  struct Disk {
    const char* name;
    std::vector<std::byte> image;
    bool broken;
  };
  std::vector<Disk> disks;
  disks.push_back({"base.vdf", VdfBuilder({VdfItem::file("BASE.TGA", "b")}).build(), false});
  disks.push_back({"packed.vdf", VdfBuilder({VdfItem::file("PACKED.TGA", "p")}).flags(0xA0).build(), true});
  disks.push_back({"foreign.vdf",
                   VdfBuilder({VdfItem::file("FOREIGN.TGA", "f")}).signature("XXXXXXXXXXXXXXXX").build(),
                   true});
  disks.push_back({"patch.vdf", VdfBuilder({VdfItem::file("PATCH.TGA", "p")}).build(), false});
  for (const auto& d : disks) {
    // The stream is closed at the end of each round, so all four files are completely written
    // before the first mount below.
    std::ofstream out(host / d.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(d.image.data()), static_cast<std::streamsize>(d.image.size()));
  }

  Vfs vfs;
  std::vector<std::string> refused;
  for (const auto& d : disks) {
    // The handler sits inside the loop, so a refused archive costs only itself and the next one is
    // still tried. Other exception types are not caught and would fail the test.
    try {
      vfs.mount_disk(host / d.name, OLDER);
    } catch (const VfsBrokenDiskError&) {
      refused.emplace_back(d.name);
    }
  }
  EXPECT_EQ(refused, (std::vector<std::string>{"packed.vdf", "foreign.vdf"}));
  EXPECT_NE(vfs.find("base.tga"), nullptr);
  EXPECT_NE(vfs.find("patch.tga"), nullptr);
  EXPECT_EQ(vfs.find("packed.tga"), nullptr);
  EXPECT_EQ(vfs.find("foreign.tga"), nullptr);
}

TEST_F(Vdf, PathFormNamesWhatCannotBeRead) {
  HostFolder host;
  // A directory with an archive's name exists but cannot be read as a file, while missing.vdf is
  // never created. Both must end in a length_error that contains the path.
  host.dir("folder.vdf");
  Vfs vfs;
  for (const auto& bad : {host / "missing.vdf", host / "folder.vdf"}) {
    try {
      vfs.mount_disk(bad, OLDER);
      ADD_FAILURE() << bad;
    } catch (const std::length_error& e) {
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
}

TEST_F(Vdf, FailuresLeaveEarlierEntriesAndTheirBytesInPlace) {
  // Entry 0 mounts, then the directory entry points back at the root's own entries.
  VdfBuilder b({VdfItem::file("FIRST.TGA", "first"), VdfItem::dir("LOOP", {VdfItem::file("X", "x")})});
  // FIRST.TGA is entry 0 and LOOP entry 1, so the walk has mounted the file before LOOP sends it
  // back to 0 and the archive is refused.
  b.point_directory_at(b.index_of("LOOP"), 0);
  const auto image = b.build();

  HostFolder host;
  {
    std::ofstream out(host / "loop.vdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  Vfs from_path;
  EXPECT_THROW(from_path.mount_disk(host / "loop.vdf", OLDER), VfsBrokenDiskError);
  // The content is read after the exception, so whatever backs the path mount must be kept by the
  // Vfs even when mounting fails half way.
  EXPECT_EQ(node_content(from_path.find("first.tga")), "first");

  // The stream form copies the archive; the copy must outlive the nodes that point into it.
  Vfs from_stream;
  auto stream = skarda::Read::from(&image);
  EXPECT_THROW(from_stream.mount_disk(stream.get(), OLDER), VfsBrokenDiskError);
  EXPECT_EQ(node_content(from_stream.find("first.tga")), "first");

  Vfs ok;
  {
    auto good   = VdfBuilder({VdfItem::file("G", "good")}).build();
    // Here the reader takes over the vector itself, unlike the one above, which is given a
    // pointer. At the end of the block both reader and bytes are gone, leaving the Vfs to rely on
    // its copy.
    auto reader = skarda::Read::from(std::move(good));
    ok.mount_disk(reader.get(), OLDER);
  }  // the caller's copy is gone; the Vfs keeps its own
  EXPECT_EQ(node_content(ok.find("g")), "good");
}
}  // namespace
