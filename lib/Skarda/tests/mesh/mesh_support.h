/*
 * Shared helpers for the mesh tests: a reader that keeps its input bytes alive, a check that a
 * callable throws a `ParserError` with the expected details, and a joiner of byte blocks.
 */
#pragma once
#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/stream.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mesh_test {
/// A stream over bytes it keeps alive.
struct Stream {
  // Must stay declared before `read`: members are built in declaration order, and the reader is
  // made from this vector's data pointer and size.
  std::vector<std::byte> bytes;
  std::unique_ptr<skarda::Read> read;

  explicit Stream(std::vector<std::byte> b)
      : bytes(std::move(b)), read(skarda::Read::from(bytes.data(), bytes.size())) {}
  skarda::Read* get() const { return read.get(); }
  skarda::Read* operator->() const { return read.get(); }
};

/// Runs `f` and expects a `ParserError` of `resource_type` whose context contains `context_part`.
inline void expect_parser_error(const std::function<void()>& f, const std::string& resource_type,
                                const std::string& context_part) {
  try {
    f();
    ADD_FAILURE() << "no ParserError thrown";
  } catch (const skarda::ParserError& e) {
    EXPECT_EQ(e.resource_type, resource_type) << e.what();
    // Fatal on failure, because the next line dereferences the optional.
    ASSERT_TRUE(e.context.has_value()) << e.what();
    EXPECT_NE(e.context->find(context_part), std::string::npos) << e.what();
  }
}

inline std::vector<std::byte> concat(std::initializer_list<std::vector<std::byte>> parts) {
  std::vector<std::byte> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
}  // namespace mesh_test
