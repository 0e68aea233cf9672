// Plays what the music library loads. The input is four files, each behind its u32 length
// (little-endian): a segment, a style, a band form and a DLS collection. An in-memory resolver
// hands the segment out as "fuzz.sgt", the style for every name ending in ".sty" and the
// collection for every other name, so whatever the references name resolves. The segment is
// loaded with automatic download and played with a fixed random source; the band is downloaded
// and applied; the collection is converted on its own. Rendering is bounded to a number of
// blocks, so a hang in the performance shows as a fuzz timeout.
#include <sonvek/loader.h>
#include <sonvek/performance.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Files {
  std::vector<uint8_t> parts[4];
};

void* copyToLibrary(const std::vector<uint8_t>& bytes) {
  void* block = Dm_alloc(bytes.empty() ? 1 : bytes.size());
  if (block != nullptr && !bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

void* resolve(void* context, const char* name, size_t* length) {
  auto* files                      = static_cast<Files*>(context);
  std::string file                 = name;
  const std::vector<uint8_t>* part = &files->parts[3];
  if (file == "fuzz.sgt")
    part = &files->parts[0];
  else if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".sty") == 0)
    part = &files->parts[1];
  *length = part->size();
  return copyToLibrary(*part);
}

uint32_t gRandom = 0;
uint32_t fixedRandom(void*) {
  gRandom = gRandom * 1103515245u + 12345u;
  return gRandom >> 8;
}

bool split(const uint8_t* data, size_t size, Files& files) {
  size_t at = 0;
  for (auto& part : files.parts) {
    if (size - at < 4) return false;
    uint32_t length = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                      uint32_t(data[at + 3]) << 24;
    at += 4;
    if (length > size - at) length = uint32_t(size - at);
    part.assign(data + at, data + at + length);
    at += length;
  }
  return true;
}

void quiet(void*, DmLogLevel, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool setUp = [] {
    Dm_setLogger(DmLogLevel_TRACE, quiet, nullptr);  // every report is formatted
    Dm_setRandomNumberGenerator(fixedRandom, nullptr);
    return true;
  }();
  (void)setUp;
  gRandom = 1;
  Files files;
  if (!split(data, size, files)) return 0;

  DmLoader* loader = nullptr;
  if (DmLoader_create(&loader, DmLoader_DOWNLOAD) != DmResult_SUCCESS) return 0;
  DmLoader_addResolver(loader, resolve, &files);
  DmPerformance* performance = nullptr;
  if (DmPerformance_create(&performance, 44100) != DmResult_SUCCESS) {
    DmLoader_release(loader);
    return 0;
  }

  // The band on its own, downloaded and applied to the performance's synthesizer.
  DmRiff riff;
  DmBand* band = nullptr;
  if (DmRiff_init(&riff, files.parts[2].data(), files.parts[2].size()) &&
      DmBand_create(&band) == DmResult_SUCCESS) {
    if (DmBand_parse(band, &riff) == DmResult_SUCCESS) {
      DmBand_download(band, loader);
      DmSynth_sendBandUpdate(&performance->synth, band);
    }
    DmBand_release(band);
  }

  DmSegment* segment = nullptr;
  if (DmLoader_getSegment(loader, "fuzz.sgt", &segment) == DmResult_SUCCESS) {
    DmPerformance_playSegment(performance, segment, DmTiming_INSTANT);
    std::vector<int16_t> block(2048);
    for (int i = 0; i < 48; ++i) {
      DmPerformance_renderPcm(performance, block.data(), block.size(), DmRenderOptions(DmRender_STEREO));
      if (i == 16) DmPerformance_playTransition(performance, segment, DmEmbellishment_FILL, DmTiming_BEAT);
      if (i == 32) DmPerformance_playTransition(performance, segment, DmEmbellishment_END, DmTiming_GRID);
    }
    DmPerformance_playSegment(performance, nullptr, DmTiming_MEASURE);
    std::vector<float> floats(1000);
    DmPerformance_renderPcm(performance, floats.data(), floats.size(), DmRender_FLOAT);
    DmSegment_release(segment);
  }

  DmReference reference{};
  reference.file = "any.dls";
  DmDls* dls     = nullptr;
  if (DmLoader_getDownloadableSound(loader, &reference, &dls) == DmResult_SUCCESS) {
    tsf* syn = nullptr;
    if (DmSynth_createTsfForDls(dls, &syn) == DmResult_SUCCESS) tsf_close(syn);
    DmDls_release(dls);
  }

  DmPerformance_release(performance);
  DmLoader_release(loader);
  return 0;
}
