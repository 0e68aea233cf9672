/*
 * Plain records that are filled by copying chunk bytes straight into them, so the order and width
 * of the members are the file format. The size assertions stop the build if padding or a new
 * member changes a record's length.
 */
#pragma once

#include <cstdint>

namespace Dx8 {

// Byte images of the DLS collection's records, as the file lays them out.

struct MidiLocale {
  uint32_t ulBank       = 0;
  uint32_t ulInstrument = 0;
};

struct InstrumentHeader {
  uint32_t cRegions = 0;
  MidiLocale Locale;
};
static_assert(sizeof(InstrumentHeader) == 12);

struct RgnRange {
  uint16_t usLow  = 0;
  uint16_t usHigh = 0;
};

struct RegionHeader {
  RgnRange RangeKey;
  RgnRange RangeVelocity;
  uint16_t fusOptions = 0;
  uint16_t usKeyGroup = 0;
};
static_assert(sizeof(RegionHeader) == 12);

struct WaveLink {
  uint16_t fusOptions   = 0;
  uint16_t usPhaseGroup = 0;
  uint32_t ulChannel    = 0;
  // Index of the region's wave in the collection, counted from 0.
  uint32_t ulTableIndex = 0;
};
static_assert(sizeof(WaveLink) == 12);

struct WaveSample {
  uint32_t cbSize       = 0;
  uint16_t usUnityNote  = 0;
  int16_t sFineTune     = 0;
  int32_t lAttenuation  = 0;
  uint32_t fulOptions   = 0;
  uint32_t cSampleLoops = 0;
};
static_assert(sizeof(WaveSample) == 20);

struct WaveSampleLoop {
  uint32_t cbSize       = 0;
  uint32_t ulLoopType   = 0;
  // Counted in samples from the start of the wave, not of the pool.
  uint32_t ulLoopStart  = 0;
  uint32_t ulLoopLength = 0;
};
static_assert(sizeof(WaveSampleLoop) == 16);

struct ConnectionBlock {
  uint16_t usSource      = 0;
  uint16_t usControl     = 0;
  uint16_t usDestination = 0;
  uint16_t usTransform   = 0;
  // Fixed point with 16 fraction bits: 65536000 stands for 1000.
  int32_t lScale         = 0;
};
static_assert(sizeof(ConnectionBlock) == 12);

}  // namespace Dx8
