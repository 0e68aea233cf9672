/*
 * Shared helpers for the world tests. `open` adds an overload to the one from the archive tests:
 * it builds a document from nodes, writes it and opens the bytes.
 */
#pragma once
#include "../archive/archive_support.h"

#include <skarda/archive.h>
#include <skarda/stream.h>
#include <skarda_kit/archive_writer.h>

#include <memory>
#include <vector>

namespace world_test {
using archive_test::Opened;
using archive_test::open;

/// A document of these top-level objects.
inline Opened open(skarda_kit::ArchiveEncoding encoding, std::vector<skarda_kit::ArchiveObjectNode> objects,
                   bool save_game = false) {
  skarda_kit::ArchiveDocument doc;
  doc.encoding = encoding;
  doc.save     = save_game ? "saveGame 1" : "saveGame 0";
  for (auto& o : objects) doc.add(std::move(o));
  return open(doc.write());
}

inline std::unique_ptr<skarda::Read> reader(const std::vector<std::byte>& bytes) {
  return skarda::Read::from(bytes.data(), bytes.size());
}
}  // namespace world_test

#include <skarda/errors.h>

#include <gtest/gtest.h>

#include <string>

namespace world_test {
/// Runs `f` and checks that it throws `ParserError` of this type and context.
template <typename F>
void expect_parser_error(F&& f, const std::string& type, const std::string& context) {
  // A normal return fails the test, and an exception of another type passes through to the test
  // framework. Type and context must match exactly; a missing context counts as an empty string.
  try {
    f();
    ADD_FAILURE() << "no ParserError (" << type << ", " << context << ")";
  } catch (const skarda::ParserError& e) {
    EXPECT_EQ(e.resource_type, type);
    EXPECT_EQ(e.context.value_or(""), context);
  }
}
}  // namespace world_test
