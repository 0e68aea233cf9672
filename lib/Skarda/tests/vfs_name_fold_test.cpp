// The Vfs orders, compares and hashes names a word at a time; these tests hold the word forms to
// the plain byte-by-byte definitions on names built to fall on every word boundary.
#include <skarda/compare.h>
#include <skarda/vfs.h>
#include <skarda/vfs/name_fold.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters folded, every byte compared as a signed 8-bit value, a prefix first.
bool reference_less(const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const auto x = static_cast<std::int8_t>(lower(a[i])), y = static_cast<std::int8_t>(lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool reference_equal(const std::string& a, const std::string& b) {
  return !reference_less(a, b) && !reference_less(b, a);
}

// Bytes that sit at the edges of the folding and of the signed order: around 'A'..'Z' and
// 'a'..'z', 0x7F, 0x80 (which flips to the zero that pads a short word) and 0xFF.
const char alphabet[] = {'A', 'Z', 'a', 'z', '@', '[', '`', '{', '_', '0', '\x7F', '\x80', '\xFF', '\x01'};

class Names {
 public:
  explicit Names(std::uint32_t seed) : _m_rng(seed) {}
  std::size_t number(std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(_m_rng);
  }
  std::string name(std::size_t max_length) {
    std::string s(number(max_length + 1), ' ');
    for (char& c : s) c = alphabet[number(sizeof alphabet)];
    return s;
  }
  // A name like `from`: a shared prefix of any length, then its own bytes, in either case.
  std::string near(const std::string& from) {
    std::string s = from.substr(0, number(from.size() + 1)) + name(9);
    for (char& c : s)
      if (number(3) == 0) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : lower(c);
    return s;
  }

 private:
  std::mt19937 _m_rng;
};

TEST(VfsNameFold, WordFormsAgreeWithTheBytewiseDefinitions) {
  Names names(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string a = names.name(40);
    const std::string b = names.near(a);
    SCOPED_TRACE(testing::PrintToString(a) + " / " + testing::PrintToString(b));
    ASSERT_EQ(skarda::icompare(a, b), reference_less(a, b));
    ASSERT_EQ(skarda::icompare(b, a), reference_less(b, a));
    ASSERT_EQ(skarda::iequals(a, b), reference_equal(a, b));
    if (reference_equal(a, b)) {
      ASSERT_EQ(skarda::detail::folded_hash(a), skarda::detail::folded_hash(b));
    }
    // The directory order: node against node, against a bare name and against a probe.
    const skarda::VfsNode na = skarda::VfsNode::directory(a), nb = skarda::VfsNode::directory(b);
    const skarda::VfsNodeComparator less;
    ASSERT_EQ(less(na, nb), reference_less(a, b));
    ASSERT_EQ(less(na, std::string_view(b)), reference_less(a, b));
    ASSERT_EQ(less(std::string_view(a), nb), reference_less(a, b));
    ASSERT_EQ(less(na, skarda::detail::VfsNameProbe(b)), reference_less(a, b));
    ASSERT_EQ(less(skarda::detail::VfsNameProbe(a), nb), reference_less(a, b));
  }
}

TEST(VfsNameFold, DirectoriesListTheirChildrenInTheDefinedOrder) {
  Names names(11);
  std::vector<std::string> pool{names.name(30)};
  while (pool.size() < 400) pool.push_back(names.near(pool[names.number(pool.size())]));

  skarda::VfsNode dir = skarda::VfsNode::directory("dir");
  std::vector<std::string> kept;  // the first of every set of names equal without regard to case
  for (const auto& n : pool) {
    if (std::none_of(kept.begin(), kept.end(), [&](const std::string& k) { return reference_equal(k, n); })) {
      kept.push_back(n);
      dir.create(skarda::VfsNode::directory(n));
    }
  }
  std::sort(kept.begin(), kept.end(), reference_less);
  std::vector<std::string> listed;
  for (const auto& child : dir.children()) listed.push_back(child.name());
  EXPECT_EQ(listed, kept);
  for (const auto& n : kept) {
    ASSERT_NE(dir.child(n), nullptr) << testing::PrintToString(n);
    EXPECT_EQ(dir.child(n)->name(), n);
  }
}

// A byte that the hash left out would make these collide.
TEST(VfsNameFold, HashTakesEveryByteOfTheName) {
  for (std::size_t length = 1; length <= 40; ++length) {
    const std::string base(length, 'x');
    std::set<std::uint64_t> hashes{skarda::detail::folded_hash(base)};
    for (std::size_t at = 0; at < length; ++at) {
      for (const char c : {'y', 'Y', '\x80'}) {
        std::string changed = base;
        changed[at]         = c;
        if (c == 'Y') {
          EXPECT_EQ(skarda::detail::folded_hash(changed),
                    skarda::detail::folded_hash(std::string(base).replace(at, 1, "y")));
          continue;
        }
        EXPECT_TRUE(hashes.insert(skarda::detail::folded_hash(changed)).second)
            << "length " << length << ", byte " << at << " set to " << int(static_cast<unsigned char>(c));
      }
    }
    // Lengths count too: a name and its extension by a byte that folds to zero.
    EXPECT_NE(skarda::detail::folded_hash(base), skarda::detail::folded_hash(base + std::string(1, '\0')));
  }
}
}  // namespace
