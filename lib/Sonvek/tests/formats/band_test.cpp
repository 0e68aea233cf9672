/*
 * Checks how band forms are parsed, how an instrument finds its counterpart in a DLS collection,
 * and how a band lets go of the collections it holds. Forms are built in memory by the fixtures
 * and go through parseBand, which returns the band together with its bytes and the parse result.
 * The lookup test needs no band: it sets the patch and collection on a bare DmInstrument.
 */
#include "dlsfixture.h"

#include <sonvek/band.h>
#include <sonvek_kit/logcapture.h>
#include <sonvek_kit/musicforms.h>

#include <gtest/gtest.h>

namespace {

using namespace sonvek_kit;

struct BandDeleter {
  void operator()(DmBand* band) const { DmBand_release(band); }
};
using BandPtr = std::unique_ptr<DmBand, BandDeleter>;

// The band reads its texts in place, so the file bytes live beside it.
struct ParsedBand {
  // Declared before band because members are destroyed in reverse order: the band is released
  // while the bytes it points into still exist.
  Bytes file;
  BandPtr band;
  DmResult result;
};

ParsedBand parseBand(Bytes form) {
  ParsedBand parsed{std::move(form), nullptr, DmResult_SUCCESS};
  DmBand* band = nullptr;
  // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this function
  // has to return one.
  EXPECT_EQ(DmBand_create(&band), DmResult_SUCCESS);
  parsed.band.reset(band);
  // The band form is the top-level chunk here; the reader walks its children.
  DmRiff riff;
  // Opened on parsed.file, as form has already been moved from.
  EXPECT_TRUE(DmRiff_init(&riff, parsed.file.data(), parsed.file.size()));
  parsed.result = DmBand_parse(band, &riff);
  return parsed;
}

TEST(DmBandParse, ReadsInstrumentRecordsInOrder) {
  InstrumentSpec a;
  a.patch       = 0x00010203;
  a.assignPatch = 9;
  a.noteRanges  = {1, 2, 3, 4};
  a.channel     = 5;
  a.flags       = DmInstrument_VALID_PATCH | DmInstrument_VALID_PAN;
  a.pan         = 200;
  a.volume      = 100;
  a.transpose   = -12;
  a.priority    = 77;
  ReferenceSpec collection;
  collection.name = u"Drums";
  collection.file = u"drums.dls";
  a.collection    = collection;
  InstrumentSpec b;
  b.volume          = 128;
  // 127 is the upper bound itself and has to come back unchanged, unlike the 200 of the first
  // instrument.
  b.pan             = 127;
  ParsedBand parsed = parseBand(bandForm({a, b}, u"Band 1"));
  ASSERT_EQ(parsed.result, DmResult_SUCCESS);
  DmBand* band = parsed.band.get();
  EXPECT_STREQ(band->info.unam, "Band 1");
  EXPECT_EQ(std::vector<uint8_t>(band->guid.data, band->guid.data + 16), guidBytes(0x20));
  ASSERT_EQ(band->instruments_len, 2u);
  const DmInstrument& i = band->instruments[0];
  EXPECT_EQ(i.patch, 0x00010203u);
  EXPECT_EQ(i.assign_patch, 9u);
  EXPECT_EQ(i.note_ranges[3], 4u);
  EXPECT_EQ(i.channel, 5u);
  EXPECT_EQ(i.options, uint32_t(DmInstrument_VALID_PATCH | DmInstrument_VALID_PAN));
  EXPECT_EQ(i.pan, DmBand_MAX_PAN) << "200 is lowered to 127";
  EXPECT_EQ(i.volume, 100);
  EXPECT_EQ(i.transpose, -12);
  EXPECT_EQ(i.channel_priority, 77u);
  EXPECT_STREQ(i.reference.name, "Drums");
  EXPECT_STREQ(i.reference.file, "drums.dls");
  EXPECT_EQ(band->instruments[1].volume, DmBand_MAX_VOLUME);
  EXPECT_EQ(band->instruments[1].pan, 127);
  EXPECT_EQ(DmInstrument_PREDEFINED_COLLECTION,
            DmInstrument_GENERAL_MIDI | DmInstrument_ROLAND_GS | DmInstrument_YAMAHA_XG);
}

TEST(DmBandParse, InstrumentListHoldsOnlyInstruments) {
  // The extra unfo chunk makes the whole parse fail, although both instruments are well formed; a
  // form with no instruments at all is accepted.
  ParsedBand parsed = parseBand(bandForm({InstrumentSpec{}, InstrumentSpec{}}, std::nullopt, {unfo(u"x")}));
  EXPECT_EQ(parsed.result, DmResult_FILE_CORRUPT);
  EXPECT_EQ(parseBand(bandForm({}, std::nullopt, {})).result, DmResult_SUCCESS);
}

TEST(DmBandInstrument, FindsItsPatchFromTheLastInstrument) {
  LogCapture log;
  ParsedDls collection = parseDls(simpleCollection({{0, 10}, {3, 20}, {3, 20}, {DmDls_DRUM_KIT | 5, 30}}));
  ASSERT_EQ(collection.result, DmResult_SUCCESS);
  DmDls* dls = collection.dls.get();
  struct Case {
    uint32_t patch;
    int index;  // -1: not found
  };
  // The low byte is the patch and the next one the bank: 0x0314 is bank 3, patch 20. Entries 1 and
  // 2 both match it and the later one wins. 0x051E finds entry 3 although that bank also carries
  // the drum flag, and 0x7F0314 shows that the byte above the bank is ignored.
  const Case cases[] = {
      {10, 0}, {0x0314, 2}, {0x051E, 3}, {0x0014, -1}, {0x7F0314, 2},
  };
  for (const Case& c : cases) {
    DmInstrument instrument{};
    instrument.patch       = c.patch;
    instrument.dls         = dls;
    DmDlsInstrument* found = DmInstrument_getDlsInstrument(&instrument);
    if (c.index < 0)
      EXPECT_EQ(found, nullptr) << std::hex << c.patch;
    else
      EXPECT_EQ(found, &dls->instruments[c.index]) << std::hex << c.patch;
  }
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmBand: Instrument patch 0:20 not found in band ''"))
      << "a reference without a name reports an empty one";
  DmInstrument noCollection{};
  EXPECT_EQ(DmInstrument_getDlsInstrument(&noCollection), nullptr);
  EXPECT_EQ(DmInstrument_getDlsInstrument(nullptr), nullptr);
}

TEST(DmBandInstrument, LastReleaseReleasesEveryCollection) {
  DmDls* dls = nullptr;
  ASSERT_EQ(DmDls_create(&dls), DmResult_SUCCESS);
  ParsedBand parsed = parseBand(bandForm({InstrumentSpec{}, InstrumentSpec{}}));
  ASSERT_EQ(parsed.result, DmResult_SUCCESS);
  // Taken out of the smart pointer because the test drops the references by hand; the deleter
  // would otherwise release the band once more.
  DmBand* band             = parsed.band.release();
  band->instruments[0].dls = DmDls_retain(dls);
  band->instruments[1].dls = DmDls_retain(dls);
  DmBand_retain(band);
  DmBand_release(band);
  // One reference from DmDls_create and one for each instrument. The first band release only
  // undoes the retain, so nothing is given back yet.
  EXPECT_EQ(dls->reference_count, 3u);
  DmBand_release(band);
  // The last band release dropped two references, one per instrument, leaving the test's own as
  // the final one.
  EXPECT_EQ(DmDls_release(dls), 0u);
}

}  // namespace
