// Archives mounted from disk are mapped; reading them whole is the fallback. Both must give the
// same tree, the same bytes and the same refusals.
#include <skarda/errors.h>
#include <skarda/vfs.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/node_content.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
using skarda_kit::node_content;
using skarda::LogLevel;
using skarda::Vfs;
using skarda::VfsDiskLoad;
using skarda::VfsNode;
using skarda::VfsOverwriteBehavior;
using skarda_kit::HostFolder;
using skarda_kit::LogCapture;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

// Binary mode keeps newline translation away from the image bytes. The stream closes on return, so
// the file is complete before a caller mounts it, and opening it again replaces the previous
// content.
void write(const std::filesystem::path& path, const std::vector<std::byte>& image) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

/// Every file of the tree as "path=content", depth first.
std::vector<std::string> listing(const VfsNode& dir, const std::string& prefix = "") {
  // Directories appear only through the files below them, so an empty directory adds no line.
  // Order follows children(), which lets two trees be compared as plain text.
  std::vector<std::string> out;
  for (const auto& child : dir.children()) {
    const std::string path = prefix + "/" + child.name();
    if (child.type() == skarda::VfsNodeType::DIRECTORY) {
      const auto sub = listing(child, path);
      out.insert(out.end(), sub.begin(), sub.end());
    } else {
      out.push_back(path + "=" + node_content(&child));
    }
  }
  return out;
}

VdfBuilder sample() {
  return VdfBuilder(
      {VdfItem::file("ROOT.TGA", "root"),
       VdfItem::dir("A", {VdfItem::file("A1", "one"), VdfItem::dir("B", {VdfItem::file("B1", "two")})})});
}

// No particular outcome is spelled out for a case; what must hold is that both ways of loading
// give the same one. This covers refused archives too, where the entries mounted before the error
// have to match as well.
TEST(VdfMapped, MappedAndReadArchivesAgree) {
  struct Case {
    const char* label;
    std::function<std::vector<std::byte>()> image;
  };
  const Case cases[] = {
      {"whole archive", [] { return sample().build(); }},
      {"loop after the first entries",
       [] {
         // B points back at entry 0, so the mount fails only after ROOT.TGA and A1 have been
         // taken. Both modes must keep the same partial tree.
         auto b = sample();
         return b.point_directory_at(b.index_of("B"), 0).build();
       }},
      {"no last entry",
       [] {
         auto b = sample();
         return b.clear_last(b.index_of("B1")).build();
       }},
      {"truncated catalogue", [] { return sample().truncate(296 + 80 + 40).build(); }},
      {"foreign signature", [] { return sample().signature("NOT_A_VDF_HEADER").build(); }},
      {"compressed", [] { return sample().flags(0xA0).build(); }},
      {"data beyond the end",
       [] {
         auto b = sample();
         return b.data_beyond_end(b.index_of("A1")).build();
       }},
      {"empty file", [] { return std::vector<std::byte>{}; }},
  };
  HostFolder host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    write(host / "disk.vdf", c.image());
    std::vector<std::string> trees;
    std::vector<std::string> errors;
    for (const auto load : {VfsDiskLoad::MAP, VfsDiskLoad::READ}) {
      // A fresh Vfs for each mode keeps the trees apart. It is also destroyed before the next case
      // rewrites disk.vdf, so no mapping of the old content is left open at that point.
      Vfs vfs;
      // This stands for success, so a mode that mounts and a mode that throws give different
      // strings and fail the comparison below.
      std::string error = "(mounted)";
      try {
        vfs.mount_disk(host / "disk.vdf", VfsOverwriteBehavior::OLDER, load);
      } catch (const skarda::VfsBrokenDiskError& e) {
        error = e.what();
      }
      errors.push_back(error);
      std::string tree;
      for (const auto& line : listing(vfs.root())) tree += line + ";";
      // The lookup by name is compared in addition to the walk. For cases in which b1 was never
      // mounted, such as the foreign signature, node_content is handed a null node.
      trees.push_back(tree + " find: " + node_content(vfs.find("b1")));
    }
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(trees[0], trees[1]);
  }
}

TEST(VdfMapped, WhatCannotBeMappedIsReadWithANote) {
  HostFolder host;
  write(host / "empty.vdf", {});
  LogCapture log;
  Vfs vfs;
  // An empty file takes the reading path and is then still refused, since it holds no signature.
  // The note is therefore expected in the log even though the mount throws.
  EXPECT_THROW(vfs.mount_disk(host / "empty.vdf", VfsOverwriteBehavior::OLDER), skarda::VfsBrokenDiskError);
  const auto notes           = log.texts(LogLevel::DEBUG, "Vfs");
  const std::string expected = "Reading archive \"" + (host / "empty.vdf").string() + "\" whole: it is empty";
  EXPECT_NE(std::find(notes.begin(), notes.end(), expected), notes.end());
}

// The mapping outlives the Vfs's moves and goes with the Vfs that holds it last.
TEST(VdfMapped, BytesStayReadableThroughMoves) {
  HostFolder host;
  write(host / "disk.vdf", sample().build());
  Vfs first;
  first.mount_disk(host / "disk.vdf", VfsOverwriteBehavior::OLDER);
  const VfsNode* b1 = first.find("B1");
  Vfs second(std::move(first));
  // The same address from the new owner shows that moving a Vfs hands over its nodes without
  // relocating them, so node pointers taken earlier remain usable.
  EXPECT_EQ(second.find("b1"), b1);
  Vfs third;
  // Move assignment is exercised besides move construction; the content is read only after both,
  // when the Vfs that mounted the archive no longer holds it.
  third = std::move(second);
  EXPECT_EQ(node_content(third.find("b1")), "two");
  EXPECT_EQ(node_content(third.resolve("a/b/b1")), "two");
}

TEST(VdfMapped, LargeHostFilesAreMappedSmallOnesRead) {
  HostFolder host;
  // One byte above the threshold is the smallest size that counts as large here. The differing
  // last byte makes a cut or shifted end show up in the comparison.
  std::string large(Vfs::host_map_threshold + 1, 'x');
  large.back() = 'y';
  host.file("data/large.bin", large).file("data/small.txt", "small");
  Vfs vfs;
  vfs.mount_host(host / "data", "/", VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(node_content(vfs.find("large.bin")), large);
  EXPECT_EQ(node_content(vfs.find("small.txt")), "small");
}
}  // namespace
