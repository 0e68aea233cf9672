/*
 * Runs one test body over eleven array types that share the same init, add, get and free
 * functions. Each struct below adapts one type: it names the array and element, forwards the calls
 * through ARRAY_CALLS, makes an element with a recognisable value and compares two elements. The
 * typed test then grows the array, makes one growth fail, adds the refused element again and frees
 * everything. The live block count taken at the start must be reached again, which shows that the
 * array took over what its elements own.
 */
#include <sonvek/message.h>
#include <sonvek/segment.h>
#include <sonvek/style.h>
#include <sonvek/synthfont.h>
#include <sonvek_kit/testheap.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using sonvek_kit::ScopedAllocationFailure;
using sonvek_kit::TestHeap;

// Per array: how to make an element that owns something (when the array's release frees it) and
// how to tell it apart after a copy.
template <typename Array, typename Element>
struct ArrayTraits;

// Pastes the array's name onto the function suffixes. The wrappers use Element, so a struct must
// declare that alias before it invokes the macro.
#define ARRAY_CALLS(Name)                          \
  static void init(Name* a) {                      \
    Name##_init(a);                                \
  }                                                \
  static DmResult add(Name* a, const Element& e) { \
    return Name##_add(a, e);                       \
  }                                                \
  static Element get(const Name* a, size_t i) {    \
    return Name##_get(a, i);                       \
  }                                                \
  static void free(Name* a) {                      \
    Name##_free(a);                                \
  }

// Elements are pointers holding the one reference from DmBand_create. The test never releases them
// itself, so the list must take that reference over without adding another; a second one would
// leave the band alive at the end.
struct BandList {
  using Array   = DmBandList;
  using Element = DmBand*;
  ARRAY_CALLS(DmBandList)
  static Element make(int) {
    DmBand* band = nullptr;
    DmBand_create(&band);
    return band;
  }
  static bool same(const Element& a, const Element& b) { return a == b; }
};

// Ownership works as for bands: the cache ends up with the creating reference and drops it when
// freed.
struct StyleCache {
  using Array   = DmStyleCache;
  using Element = DmStyle*;
  ARRAY_CALLS(DmStyleCache)
  static Element make(int) {
    DmStyle* style = nullptr;
    DmStyle_create(&style);
    return style;
  }
  static bool same(const Element& a, const Element& b) { return a == b; }
};

// The same pointer scheme again; equality of addresses shows that the cache stores the object it
// was given.
struct DlsCache {
  using Array   = DmDlsCache;
  using Element = DmDls*;
  ARRAY_CALLS(DmDlsCache)
  static Element make(int) {
    DmDls* dls = nullptr;
    DmDls_create(&dls);
    return dls;
  }
  static bool same(const Element& a, const Element& b) { return a == b; }
};

// Elements are stored by value. Each part owns a block of notes, and length_measures serves as its
// tag in comparisons.
struct PartList {
  using Array   = DmPartList;
  using Element = DmPart;
  ARRAY_CALLS(DmPartList)
  static Element make(int i) {
    DmPart part;
    DmPart_init(&part);
    part.length_measures = uint16_t(i);
    // From the library's heap, because the list's free has to give this block back along with the
    // part.
    part.notes           = static_cast<DmNote*>(Dm_alloc(sizeof(DmNote)));
    part.note_count      = 1;
    return part;
  }
  static bool same(const Element& a, const Element& b) { return a.length_measures == b.length_measures; }
};

// Each pattern owns two things, a rhythm block and a nested list of part references, so freeing
// the outer list must reach down into the inner one.
struct PatternList {
  using Array   = DmPatternList;
  using Element = DmPattern;
  ARRAY_CALLS(DmPatternList)
  static Element make(int i) {
    DmPattern pattern;
    DmPattern_init(&pattern);
    pattern.length_measures = uint16_t(i);
    // Four bytes are room for exactly the one uint32_t that rhythm_len announces.
    pattern.rhythm          = static_cast<uint32_t*>(Dm_alloc(4));
    pattern.rhythm_len      = 1;
    DmPartReference reference;
    DmPartReference_init(&reference);
    DmPartReferenceList_add(&pattern.parts, reference);
    return pattern;
  }
  static bool same(const Element& a, const Element& b) { return a.length_measures == b.length_measures; }
};

struct PartReferenceList {
  using Array   = DmPartReferenceList;
  using Element = DmPartReference;
  ARRAY_CALLS(DmPartReferenceList)
  static Element make(int i) {
    DmPartReference reference;
    DmPartReference_init(&reference);
    reference.logical_part_id = uint16_t(i);
    return reference;
  }
  static bool same(const Element& a, const Element& b) { return a.logical_part_id == b.logical_part_id; }
};

// The context is only a number dressed as a pointer; i + 1 keeps it from being null. Nothing may
// read through it.
struct ResolverList {
  using Array   = DmResolverList;
  using Element = DmResolver;
  ARRAY_CALLS(DmResolverList)
  static Element make(int i) { return DmResolver{nullptr, reinterpret_cast<void*>(intptr_t(i + 1))}; }
  static bool same(const Element& a, const Element& b) { return a.context == b.context; }
};

// The message carries the only reference to its band, so freeing the list has to release that band
// as well.
struct MessageList {
  using Array   = DmMessageList;
  using Element = DmMessage;
  ARRAY_CALLS(DmMessageList)
  static Element make(int i) {
    DmMessage message{};
    message.band.type = DmMessage_BAND;
    message.band.time = uint32_t(i);
    DmBand_create(&message.band.band);
    return message;
  }
  static bool same(const Element& a, const Element& b) {
    return a.time == b.time && a.band.band == b.band.band;
  }
};

struct SynthFontArray {
  using Array   = DmSynthFontArray;
  using Element = DmSynthFont;
  ARRAY_CALLS(DmSynthFontArray)
  static Element make(int i) {
    // The kit's close frees synth and pool with free(), so both come from the C heap.
    auto* syn = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
    syn->pool = static_cast<float*>(std::malloc(16));
    // The dls value is an invented address: the array may copy it, but must not read through it or
    // release it when it closes the synth.
    return DmSynthFont{reinterpret_cast<DmDls*>(intptr_t(i + 1)), syn};
  }
  static bool same(const Element& a, const Element& b) { return a.dls == b.dls && a.syn == b.syn; }
};

struct GeneratorList {
  using Array   = SFGeneratorList;
  using Element = tsf_hydra_igen;
  ARRAY_CALLS(SFGeneratorList)
  static Element make(int i) {
    tsf_hydra_igen g{};
    g.genOper = uint16_t(i);
    return g;
  }
  static bool same(const Element& a, const Element& b) { return a.genOper == b.genOper; }
};

// Together with the generators, this covers small plain records that own nothing; the index stored
// in one field tells them apart.
struct ModulatorList {
  using Array   = SFModulatorList;
  using Element = tsf_hydra_imod;
  ARRAY_CALLS(SFModulatorList)
  static Element make(int i) {
    tsf_hydra_imod m{};
    m.modAmount = int16_t(i);
    return m;
  }
  static bool same(const Element& a, const Element& b) { return a.modAmount == b.modAmount; }
};

template <typename T>
class DmTypedArray : public ::testing::Test {};

using AllArrays =
    ::testing::Types<BandList, PartList, PatternList, PartReferenceList, ResolverList, StyleCache, DlsCache,
                     MessageList, SynthFontArray, ModulatorList, GeneratorList>;
TYPED_TEST_SUITE(DmTypedArray, AllArrays);

// The order of steps matters: 25 adds show the growth, filling to 40 makes the next add need
// memory, and only then is a failure armed.
TYPED_TEST(DmTypedArray, GrowsKeepsItsElementsOnFailureAndReleasesThemOnFree) {
  using T = TypeParam;
  // These are the record sizes in a SoundFont 2 file, so the structs must have no padding.
  static_assert(sizeof(tsf_hydra_igen) == 4 && sizeof(tsf_hydra_imod) == 10);
  int64_t live = TestHeap::liveBlocks();
  typename T::Array array;
  // Filled with garbage so that init has to set each field itself and cannot profit from zeroed
  // memory.
  std::memset(&array, 0x5A, sizeof array);
  T::init(&array);
  EXPECT_EQ(array.data, nullptr);
  EXPECT_EQ(array.length, 0u);
  EXPECT_EQ(array.capacity, 0u);
  EXPECT_EQ(T::add(nullptr, typename T::Element{}), DmResult_INVALID_ARGUMENT);
  T::free(nullptr);
  T::init(nullptr);

  std::vector<typename T::Element> added;
  std::vector<uint64_t> capacities;
  for (int i = 0; i < 25; ++i) {
    added.push_back(T::make(i + 1));
    ASSERT_EQ(T::add(&array, added.back()), DmResult_SUCCESS);
    // Notes a capacity only when it changes. The first add gives 10, the 11th 20 and the 21st 40,
    // hence three entries for 25 elements.
    if (capacities.empty() || capacities.back() != array.capacity) capacities.push_back(array.capacity);
  }
  EXPECT_EQ(capacities, (std::vector<uint64_t>{10, 20, 40}));
  EXPECT_EQ(array.length, 25u);

  // Fill up to the capacity, then let the growth fail.
  while (array.length < array.capacity) {
    added.push_back(T::make(int(array.length) + 1));
    ASSERT_EQ(T::add(&array, added.back()), DmResult_SUCCESS);
  }
  auto* data = array.data;
  // Made before the failure is armed, because making an element may allocate and would use up the
  // failure meant for the growth.
  auto extra = T::make(1000);
  {
    ScopedAllocationFailure fail(1);
    EXPECT_EQ(T::add(&array, extra), DmResult_MEMORY_EXHAUSTED);
  }
  // A failed growth must leave the old block in place, with pointer, length and capacity as
  // before.
  EXPECT_EQ(array.data, data);
  EXPECT_EQ(array.length, 40u);
  EXPECT_EQ(array.capacity, 40u);
  for (size_t i = 0; i < added.size(); ++i)
    ASSERT_TRUE(T::same(T::get(&array, i), added[i])) << "element " << i;
  // The refused element still belongs to the caller. Adding it now hands it over, so it is freed
  // with the rest, and the capacity doubles from 40 to 80.
  ASSERT_EQ(T::add(&array, extra), DmResult_SUCCESS);
  EXPECT_EQ(array.capacity, 80u);

  T::free(&array);
  EXPECT_EQ(array.data, nullptr);
  EXPECT_EQ(array.length, 0u);
  EXPECT_EQ(array.capacity, 0u);
  EXPECT_EQ(TestHeap::liveBlocks(), live) << "every element's own storage is released with the array";
}

}  // namespace
