// Owning handles and small helpers shared by the tests of the library's playing half.
#pragma once

#include <sonvek/loader.h>
#include <sonvek/performance.h>
#include <sonvek_kit/logcapture.h>
#include <sonvek_kit/playbackkit.h>
#include <sonvek_kit/testheap.h>

#include <memory>

namespace playtest {

using namespace sonvek_kit;

// The deleters in this group drop one reference instead of destroying the object, so an object
// that a queue, a band or a synthesizer has also retained outlives its handle. unique_ptr skips
// the deleter for a null pointer, so a failed helper's empty result needs no special care.
struct LoaderDeleter {
  void operator()(DmLoader* p) const { DmLoader_release(p); }
};
struct SegmentDeleter {
  void operator()(DmSegment* p) const { DmSegment_release(p); }
};
struct StyleDeleter {
  void operator()(DmStyle* p) const { DmStyle_release(p); }
};
struct BandDeleter {
  void operator()(DmBand* p) const { DmBand_release(p); }
};
struct DlsDeleter {
  void operator()(DmDls* p) const { DmDls_release(p); }
};
struct PerformanceDeleter {
  void operator()(DmPerformance* p) const { DmPerformance_release(p); }
};
using LoaderPtr      = std::unique_ptr<DmLoader, LoaderDeleter>;
using SegmentPtr     = std::unique_ptr<DmSegment, SegmentDeleter>;
using StylePtr       = std::unique_ptr<DmStyle, StyleDeleter>;
using BandPtr        = std::unique_ptr<DmBand, BandDeleter>;
using DlsPtr         = std::unique_ptr<DmDls, DlsDeleter>;
using PerformancePtr = std::unique_ptr<DmPerformance, PerformanceDeleter>;

// The resolver goes to the loader as a bare address, so declare it before the loader in a test and
// keep it in place. A loader that can't be created comes back as a null handle.
inline LoaderPtr makeLoader(MemoryResolver& resolver, DmLoaderOptions options = DmLoader_DEFAULT) {
  DmLoader* loader = nullptr;
  if (DmLoader_create(&loader, options) != DmResult_SUCCESS) return nullptr;
  DmLoader_addResolver(loader, &MemoryResolver::resolve, &resolver);
  return LoaderPtr(loader);
}

inline DlsPtr parseCollection(const Bytes& file) {
  DmDls* dls = nullptr;
  if (DmDls_create(&dls) != DmResult_SUCCESS) return nullptr;
  // Until the last line no handle owns `dls`, so a failed parse has to release it by hand before
  // returning null.
  if (DmDls_parse(dls, dmBuffer(file.data(), file.size()), file.size()) != DmResult_SUCCESS) {
    DmDls_release(dls);
    return nullptr;
  }
  return DlsPtr(dls);
}

// A band read from its form; its texts point into `file`, which must outlive it.
inline BandPtr parseBand(const Bytes& file) {
  DmBand* band = nullptr;
  if (DmBand_create(&band) != DmResult_SUCCESS) return nullptr;
  DmRiff riff;
  // The order of the two tests matters: the form is parsed only once its header has been read into
  // `riff`. Both failures share the same release.
  if (!DmRiff_init(&riff, file.data(), file.size()) || DmBand_parse(band, &riff) != DmResult_SUCCESS) {
    DmBand_release(band);
    return nullptr;
  }
  return BandPtr(band);
}

// The sixteen GUID bytes count up from the seed and wrap at 256: seed 1 gives 1 to 16, seed 250
// gives 250 to 255 and then 0 to 9. Different seeds therefore give different GUIDs.
inline DmReference referenceTo(const char* file, uint8_t guidSeed, const char* name = "ref") {
  DmReference reference{};
  for (int i = 0; i < 16; ++i) reference.guid.data[i] = uint8_t(i + guidSeed);
  reference.file = file;
  reference.name = name;
  return reference;
}

inline PerformancePtr makePerformance(uint32_t rate = 44100) {
  DmPerformance* p = nullptr;
  if (DmPerformance_create(&p, rate) != DmResult_SUCCESS) return nullptr;
  return PerformancePtr(p);
}

}  // namespace playtest
