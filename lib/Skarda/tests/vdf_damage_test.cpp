/*
 * Mounts deliberately damaged archive images from memory and checks that each is refused with a
 * VfsBrokenDiskError, in most tests down to the exact message. A builder lays out a small valid
 * tree, one property of it is altered, and the resulting bytes go to mount_disk. Further tests
 * cover index arithmetic beyond 32 bits, the cap on directory nesting and what stays mounted after
 * a refusal. The offsets and entry numbers in the expected messages follow from the layout of
 * sample(), so changing that tree means recalculating them.
 */
#include <skarda/errors.h>
#include <skarda/vfs.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
using skarda::Vfs;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

// The entries come out as ROOT.TGA 0, A 1, A1 2, B 3, B1 4. With a 296-byte header, five 80-byte
// entries and three bytes of content the image has 296 + 400 + 3 = 699 bytes.
VdfBuilder sample() {
  return VdfBuilder(
      {VdfItem::file("ROOT.TGA", "r"),
       VdfItem::dir("A", {VdfItem::file("A1", "1"), VdfItem::dir("B", {VdfItem::file("B1", "2")})})});
}

TEST(VdfDamage, DamagedCataloguesAreRefusedWithTheirDamageNamed) {
  struct Case {
    const char* label;
    std::function<std::vector<std::byte>()> image;
    std::string message;
  };
  // The structure is refused in its own words; only a foreign signature reads as one.
  const std::string prefix = "VFS disk catalogue damaged: \"";
  const Case cases[]       = {
            {"catalogue offset beyond the end", [] { return sample().catalogue_offset(0xFFFFFFF0u).build(); },
             "catalogue at offset 4294967280 lies outside the archive of 699 bytes"},
            {"catalogue offset leaving no whole entry",
             [] {
         // Starting at 620 leaves 79 bytes, one short of a single 80-byte entry, although the
         // offset itself is inside the archive.
         auto b = sample();
         return b.catalogue_offset(699 - 79).build();
       },
             "catalogue at offset 620 lies outside the archive of 699 bytes"},
            {"child index outside the archive",
             [] {
         auto b = sample();
         return b.point_directory_at(b.index_of("A"), 0xFFFFFFFFu).build();
       },
             "directory 'A' points at entry 4294967295 outside the archive"},
            {"directory points at its own entries",
             [] {
         // A1 and B are siblings inside A, so sending B to A1 leads the walk back to entry 2,
         // which it has already visited.
         auto b = sample();
         return b.point_directory_at(b.index_of("B"), b.index_of("A1")).build();
       },
             "catalogue entry 2 is reached twice (directory 'B' loops)"},
            {"directory points at the root",
             [] {
         auto b = sample();
         return b.point_directory_at(b.index_of("A"), 0).build();
       },
             "catalogue entry 0 is reached twice (directory 'A' loops)"},
            {"root without a last entry",
             [] {
         VdfBuilder b({VdfItem::file("X", "x"), VdfItem::file("Y", "y")});
         return b.clear_last(b.index_of("Y")).build();
       },
             "directory '/' runs off the end of the archive without a last entry"},
            {"directory without a last entry runs into file data",
             [] {
         // B1 is the final entry and ends at byte 696. Without its last flag the walk would need
         // another 80 bytes there, but only the three content bytes remain.
         auto b = sample();
         return b.clear_last(b.index_of("B1")).build();
       },
             "directory 'B' runs off the end of the archive without a last entry"},
            {"truncated catalogue", [] { return sample().truncate(296 + 80 + 40).build(); },
             "directory '/' runs off the end of the archive without a last entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The image is declared before the Vfs, so the bytes given to mount_disk by pointer are
    // destroyed after it.
    const auto image = c.image();
    Vfs vfs;
    try {
      vfs.mount_disk(image.data(), image.size(), skarda::VfsOverwriteBehavior::OLDER);
      ADD_FAILURE() << "not refused";
    } catch (const skarda::VfsBrokenDiskError& e) {
      EXPECT_EQ(e.message, prefix + c.message + "\"");
    }
  }

  // An empty archive reads as zeros: unknown flags, then a signature of 16 NULs.
  const std::vector<std::byte> empty;
  Vfs vfs;
  try {
    vfs.mount_disk(empty.data(), empty.size(), skarda::VfsOverwriteBehavior::OLDER);
    ADD_FAILURE() << "not refused";
  } catch (const skarda::VfsBrokenDiskError& e) {
    EXPECT_EQ(e.message, "VFS disk signature not recognized: \"" + std::string(16, '\0') + "\"");
  }
}

TEST(VdfDamage, ChildIndexArithmeticDoesNotWrap) {
  // With a 32-bit product, index 0x03333334 * 80 wraps to a small number and would land inside
  // the catalogue; in 64 bits it lies far beyond the end.
  auto b = sample();
  // 0x03333334 * 80 is 4294967360, which is 2^32 + 64. Cut to 32 bits it becomes 64, and 296 + 64
  // = 360 would fall within the catalogue's range of 296 to 696.
  b.point_directory_at(b.index_of("A"), 0x03333334u);
  const auto image = b.build();
  Vfs vfs;
  EXPECT_THROW(vfs.mount_disk(image.data(), image.size(), skarda::VfsOverwriteBehavior::OLDER),
               skarda::VfsBrokenDiskError);
}

TEST(VdfDamage, DirectoryNestingIsCapped) {
  auto chain = [](std::size_t levels) {
    VdfItem item = VdfItem::file("LEAF", "x");
    // Each round wraps the previous item, so D0 ends up as the innermost directory and the highest
    // number as the outermost. That is why the refusal below names D0: it is the one that exceeds
    // the cap.
    for (std::size_t i = 0; i < levels; ++i) item = VdfItem::dir("D" + std::to_string(i), {std::move(item)});
    return VdfBuilder({std::move(item)}).build();
  };
  const auto at_cap = chain(Vfs::max_disk_depth);
  Vfs ok;
  ok.mount_disk(at_cap.data(), at_cap.size(), skarda::VfsOverwriteBehavior::OLDER);
  EXPECT_NE(ok.find("leaf"), nullptr);

  const auto too_deep = chain(Vfs::max_disk_depth + 1);
  Vfs refused;
  try {
    refused.mount_disk(too_deep.data(), too_deep.size(), skarda::VfsOverwriteBehavior::OLDER);
    ADD_FAILURE() << "not refused";
  } catch (const skarda::VfsBrokenDiskError& e) {
    EXPECT_EQ(e.message, "VFS disk catalogue damaged: \"directory 'D0' nests deeper than 256 levels\"");
  }
}

TEST(VdfDamage, RefusalKeepsWhatWasMountedBefore) {
  auto b = sample();
  // The walk takes ROOT.TGA, A and A1 before it reaches B, whose index 0 leads back to the root's
  // entries. Mounting is not rolled back, so the files met before the refusal can still be found.
  b.point_directory_at(b.index_of("B"), 0);
  const auto image = b.build();
  Vfs vfs;
  EXPECT_THROW(vfs.mount_disk(image.data(), image.size(), skarda::VfsOverwriteBehavior::OLDER),
               skarda::VfsBrokenDiskError);
  EXPECT_NE(vfs.find("root.tga"), nullptr);
  EXPECT_NE(vfs.find("a1"), nullptr);
}
}  // namespace
