/*
 * Checks the DLS parser on files assembled in memory: the values it reads, the messages it logs,
 * and its behaviour when counts, formats or allocations go wrong. Most tests build chunks with the
 * fixture helpers, parse them through parseDls and inspect the resulting records. The two that
 * watch buffer ownership or failing allocations call DmDls_create, DmDls_parse and DmDls_release
 * themselves, in that order. Several tables of cases share one log capture, which is cleared
 * before each case so that message counts belong to that case alone.
 */
#include "dlsfixture.h"

#include <sonvek_kit/logcapture.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace sonvek_kit;

// Children are kept in the order given, which lets tests vary the order the parser meets them in.
Bytes instrument(std::vector<Bytes> children) {
  return list("ins ", children);
}
Bytes region(std::vector<Bytes> children) {
  return list("rgn ", children);
}

TEST(DmDlsParse, UnopenableBufferIsFreedAndReported) {
  LogCapture log;
  // Taken before the collection is created, so the comparison at the end covers both the object
  // and the buffer handed to the parser.
  int64_t live = TestHeap::liveBlocks();
  DmDls* dls   = nullptr;
  ASSERT_EQ(DmDls_create(&dls), DmResult_SUCCESS);
  // One byte short of the 12 that a RIFF header with its form type takes up.
  const Bytes bytes(11, 0);
  // The parser takes over the buffer even when it fails; the test itself never frees it.
  EXPECT_EQ(DmDls_parse(dls, dmBuffer(bytes.data(), bytes.size()), bytes.size()), DmResult_FILE_CORRUPT);
  EXPECT_TRUE(log.has(DmLogLevel_FATAL, "Dls: File corrupted"));
  DmDls_release(dls);
  EXPECT_EQ(TestHeap::liveBlocks(), live);
}

TEST(DmDlsParse, ReadsInstrumentsRegionsAndTraces) {
  LogCapture log;
  WaveSampleSpec sample;
  sample.unityNote  = 61;
  sample.fineTune   = 3;
  sample.gain       = -5;
  // Both option bits are set, which the checks below expect as allow_truncation and
  // allow_compression.
  sample.options    = 3;
  sample.loopCount  = 1;
  // Loop type 1 is expected to set loop_with_release on top of looping.
  sample.loopType   = 1;
  sample.loopStart  = 10;
  sample.loopLength = 20;
  Bytes file        = dlsFile({
             chunk("dlid", guidBytes(0xA0)),
             chunk("vers", Pack().u32(0x00020001).u32(0x00040003)),
             colh(1),
             list("INFO", {chunk("INAM", text8("bank"))}),
             ptbl({0, 100}),
             list("lins", {instrument({insh(1, DmDls_DRUM_KIT | 5, 42), chunk("dlid", guidBytes(1)),
                                       list("INFO", {chunk("INAM", text8("kit"))}),
                                       list("lrgn", {list("rgn2", {rgnh(10, 20, 30, 40, 1, 7), wsmp(sample),
                                                                   wlnk(3, 9, 2, 1)})})})}),
             list("wvpl", {wave(fmtPcm(1, 22050), Bytes(8, 0)), wave(fmtPcm(1, 44100), Bytes(4, 0))}),
  });
  ParsedDls parsed  = parseDls(file);
  ASSERT_EQ(parsed.result, DmResult_SUCCESS);
  DmDls* dls = parsed.dls.get();
  EXPECT_STREQ(dls->info.inam, "bank");
  ASSERT_EQ(dls->instrument_count, 1u);
  const DmDlsInstrument& ins = dls->instruments[0];
  EXPECT_EQ(ins.bank, DmDls_DRUM_KIT | 5);
  EXPECT_EQ(ins.patch, 42u);
  EXPECT_STREQ(ins.info.inam, "kit");
  ASSERT_EQ(ins.region_count, 1u);
  const DmDlsRegion& rgn = ins.regions[0];
  EXPECT_EQ(rgn.range_low, 10);
  EXPECT_EQ(rgn.range_high, 20);
  EXPECT_EQ(rgn.velocity_low, 30);
  EXPECT_EQ(rgn.velocity_high, 40);
  EXPECT_TRUE(rgn.nonexclusive);
  EXPECT_EQ(rgn.key_group, 7);
  EXPECT_EQ(rgn.sample.unity_note, 61);
  EXPECT_EQ(rgn.sample.fine_tune, 3);
  EXPECT_EQ(rgn.sample.gain, -5);
  EXPECT_TRUE(rgn.sample.allow_truncation);
  EXPECT_TRUE(rgn.sample.allow_compression);
  EXPECT_TRUE(rgn.sample.looping);
  EXPECT_TRUE(rgn.sample.loop_with_release);
  EXPECT_EQ(rgn.sample.loop_start, 10u);
  EXPECT_EQ(rgn.sample.loop_length, 20u);
  // The link was written with options 3, so both flags are expected; its group 9, channel 2 and
  // table index 1 follow in the same order as the wlnk arguments.
  EXPECT_TRUE(rgn.link_phase_master);
  EXPECT_TRUE(rgn.link_multi_channel);
  EXPECT_EQ(rgn.link_phase_group, 9);
  EXPECT_EQ(rgn.link_channel, 2u);
  EXPECT_EQ(rgn.link_table_index, 1u);
  ASSERT_EQ(dls->pool_table_size, 2u);
  EXPECT_EQ(dls->pool_table[1], 100u);
  ASSERT_EQ(dls->wave_table_size, 2u);
  EXPECT_EQ(dls->wave_table[0].samples_per_second, 22050u);
  EXPECT_EQ(dls->wave_table[0].pcm_size, 8u);
  // Wave data is not copied: pcm has to lie inside the collection's backing memory, so it is valid
  // only as long as the collection is.
  const auto* base = static_cast<const uint8_t*>(dls->backing_memory);
  EXPECT_TRUE(dls->wave_table[0].pcm > base && dls->wave_table[0].pcm < base + file.size())
      << "wave data points into the file bytes";

  EXPECT_TRUE(log.has(DmLogLevel_TRACE, "Dls: guid={a0a1a2a3-a4a5-a6a7-a8a9-aaabacadaeaf}"));
  // Each 32-bit word prints its high half first: 0x00020001 gives 2.1 and 0x00040003 gives 4.3.
  EXPECT_TRUE(log.has(DmLogLevel_TRACE, "Dls: version=2.1.4.3"));
  EXPECT_TRUE(log.has(DmLogLevel_TRACE, "Dls: indicated-instrument-count=1"));
  EXPECT_TRUE(log.has(DmLogLevel_TRACE, "Dls: pool-table-size=2"));
}

TEST(DmDlsParse, ListsMustHoldWhatTheirHeadersAnnounce) {
  const Bytes goodRegion = region({rgnh(0, 127, 0, 127, 0, 0)});
  struct Case {
    const char* what;
    Bytes file;
    DmResult result;
  };
  // Announcing more than the list holds is an error, while holding more than announced is not:
  // with one instrument announced and two present, the parse succeeds.
  const Case cases[] = {
      {"fewer instruments than announced", dlsFile({colh(2), list("lins", {instrument({insh(0, 0, 0)})})}),
       DmResult_FILE_CORRUPT},
      {"a huge announced count allocates nothing",
       dlsFile({colh(0xFFFFFFFFu), list("lins", {instrument({insh(0, 0, 0)})})}), DmResult_FILE_CORRUPT},
      {"an instrument list child of another kind", dlsFile({colh(1), list("lins", {list("rgn ", {})})}),
       DmResult_FILE_CORRUPT},
      {"fewer regions than announced",
       dlsFile({colh(1), list("lins", {instrument({insh(2, 0, 0), list("lrgn", {goodRegion})})})}),
       DmResult_FILE_CORRUPT},
      {"a region list child of another kind",
       dlsFile({colh(1), list("lins", {instrument({insh(1, 0, 0), list("lrgn", {list("INFO", {})})})})}),
       DmResult_FILE_CORRUPT},
      {"more instruments than announced are not read",
       dlsFile({colh(1), list("lins", {instrument({insh(0, 0, 1)}), instrument({insh(0, 0, 2)})})}),
       DmResult_SUCCESS},
  };
  for (const Case& c : cases) {
    // The difference covers everything parseDls allocates. An announced count of 0xFFFFFFFF must
    // not show up as allocations, so the same small bound serves all cases.
    uint64_t before  = TestHeap::allocations();
    ParsedDls parsed = parseDls(c.file);
    EXPECT_EQ(parsed.result, c.result) << c.what;
    EXPECT_LT(TestHeap::allocations() - before, 10u) << c.what;
  }
}

// Copies the record only; the articulators it points to still belong to the parsed collection,
// which has to stay alive. At least one instrument must have been read.
DmDlsInstrument firstInstrument(const ParsedDls& parsed) {
  return parsed.dls->instruments[0];
}

TEST(DmDlsParse, LevelTwoArticulatorsWinInEitherOrder) {
  // This list has one connection and the other has two with different scales, so the count and the
  // scale 201 below reveal which list was kept.
  const Bytes lart = articulatorList("lart", {articulator("art1", {{1, 0, 3, 0, 100}})});
  const Bytes lar2 = articulatorList("lar2", {articulator("art2", {{2, 0, 4, 0, 200}, {2, 0, 4, 0, 201}})});
  // Running both orders shows that the level decides, not which list comes last.
  for (const auto& order : {std::vector<Bytes>{lart, lar2}, std::vector<Bytes>{lar2, lart}}) {
    std::vector<Bytes> children{insh(0, 0, 0)};
    children.insert(children.end(), order.begin(), order.end());
    ParsedDls parsed = parseDls(dlsFile({colh(1), list("lins", {instrument(children)})}));
    ASSERT_EQ(parsed.result, DmResult_SUCCESS);
    DmDlsInstrument ins = firstInstrument(parsed);
    // A count of 1 means the level one articulator is dropped, not kept beside the other.
    ASSERT_EQ(ins.articulator_count, 1u);
    EXPECT_EQ(ins.articulators[0].level, 2);
    ASSERT_EQ(ins.articulators[0].connection_count, 2u);
    EXPECT_EQ(ins.articulators[0].connections[1].scale, 201);
  }
}

TEST(DmDlsParse, ArticulatorTransformsAndBrokenLists) {
  LogCapture log(DmLogLevel_DEBUG);
  // art2: output CONVEX; control SWITCH, bipolar; source CONCAVE, inverted.
  const uint16_t split = 2 | (3 << 4) | (1 << 8) | (1 << 10) | (1 << 15);
  Bytes file           = dlsFile(
                {colh(1),
                 list("lins",
                      {instrument(
                          {insh(1, 0, 0),
                           list("lrgn", {region({articulatorList(
                                            "lart", {articulator("art1", {{1, 2, 3, 0x0102, 7}, {1, 2, 3, 2, 8}}),
                                                     articulator("art2", {{4, 5, 6, split, -9}})})})})})})});
  ParsedDls parsed = parseDls(file);
  ASSERT_EQ(parsed.result, DmResult_SUCCESS);
  const DmDlsRegion& rgn = parsed.dls->instruments[0].regions[0];
  ASSERT_EQ(rgn.articulator_count, 2u);
  const DmDlsArticulatorConnection* a1 = rgn.articulators[0].connections;
  EXPECT_EQ(rgn.articulators[0].level, 1);
  // The art1 field is compared as a whole: masking 0x0102 to its low bits would give 2 and wrongly
  // yield CONVEX. It falls back to LINEAR and is logged as type 258.
  EXPECT_EQ(a1[0].output_transform, DmDlsArticulatorTransform_LINEAR) << "0x0102 is no transform of its own";
  EXPECT_EQ(a1[1].output_transform, DmDlsArticulatorTransform_CONVEX);
  // For art1 the value 2 sets source and output alike, while control stays LINEAR.
  EXPECT_EQ(a1[1].source_transform, DmDlsArticulatorTransform_CONVEX);
  EXPECT_EQ(a1[1].control_transform, DmDlsArticulatorTransform_LINEAR);
  EXPECT_EQ(a1[0].source, 1);
  EXPECT_EQ(a1[0].control, 2);
  EXPECT_EQ(a1[0].destination, 3);
  const DmDlsArticulatorConnection& a2 = rgn.articulators[1].connections[0];
  EXPECT_EQ(a2.output_transform, DmDlsArticulatorTransform_CONVEX);
  EXPECT_EQ(a2.control_transform, DmDlsArticulatorTransform_SWITCH_BIPOLAR);
  EXPECT_EQ(a2.source_transform, DmDlsArticulatorTransform_CONCAVE_INVERTED);
  EXPECT_EQ(a2.scale, -9);
  EXPECT_TRUE(
      log.has(DmLogLevel_DEBUG, "DmDls: Unsupported articulator transform; type=258 bipolar=no inverted=no"));

  struct Case {
    const char* what;
    Bytes list;
    DmResult result;
    uint32_t connections;
  };
  // The second case announces 1000000 connections but holds one block, so one connection is read
  // and a single error is logged.
  const Case cases[] = {
      {"a child other than art1/art2", articulatorList("lart", {chunk("cdl ", {0, 0})}),
       DmResult_FILE_CORRUPT, 0},
      {"a connection count beyond the blocks held is capped",
       articulatorList("lar2", {articulator("art2", {{1, 0, 0, 0, 1}}, 1000000)}), DmResult_SUCCESS, 1},
  };
  for (const Case& c : cases) {
    log.clear();
    ParsedDls broken = parseDls(dlsFile({colh(1), list("lins", {instrument({insh(0, 0, 0), c.list})})}));
    EXPECT_EQ(broken.result, c.result) << c.what;
    // Only a successful parse is sure to have an instrument and articulator to index.
    if (c.result == DmResult_SUCCESS) {
      EXPECT_EQ(broken.dls->instruments[0].articulators[0].connection_count, c.connections) << c.what;
      EXPECT_EQ(log.count(DmLogLevel_ERROR, "connections"), 1u) << c.what;
    }
  }
}

TEST(DmDlsParse, WaveSampleLoops) {
  // The excess-loop message is logged at debug level, so the capture has to reach that far down.
  LogCapture log(DmLogLevel_DEBUG);
  struct Case {
    uint32_t loopCount, loopType;
    bool looping, withRelease;
    size_t excessReports;
  };
  // Type 1 without a loop sets neither flag, and type 0 loops without the release variant. Two
  // loops give the same result as one, plus a single report.
  const Case cases[] = {
      {0, 1, false, false, 0}, {1, 0, true, false, 0}, {1, 1, true, true, 0}, {2, 1, true, true, 1}};
  for (const Case& c : cases) {
    log.clear();
    WaveSampleSpec s;
    s.loopCount      = c.loopCount;
    s.loopType       = c.loopType;
    s.loopStart      = 5;
    ParsedDls parsed = parseDls(dlsFile({list("wvpl", {wave(fmtPcm(1, 44100), {}, {wsmp(s)})})}));
    ASSERT_EQ(parsed.result, DmResult_SUCCESS);
    const DmDlsWaveSample& got = parsed.dls->wave_table[0].sample;
    EXPECT_EQ(got.looping, c.looping) << c.loopCount;
    EXPECT_EQ(got.loop_with_release, c.withRelease) << c.loopCount;
    // The start of 5 is taken over only when a loop is counted; otherwise the field stays 0.
    EXPECT_EQ(got.loop_start, c.loopCount ? 5u : 0u);
    EXPECT_EQ(log.count(DmLogLevel_DEBUG, "DmDls: Wave sample reports more than 1 loop; ignoring excess"),
              c.excessReports);
  }
}

TEST(DmDlsParse, WavePoolEntriesAndFormats) {
  LogCapture log(DmLogLevel_DEBUG);
  // Chunks that may sit inside a wave and are passed over; the warning count of zero below depends
  // on each of them being skipped without a warning.
  const std::vector<Bytes> quiet{chunk("wavh", {1, 2}),    chunk("wavu", {1}),
                                 chunk("smpl", {1, 2, 3}), chunk("wvst", {}),
                                 chunk("cue ", {9}),       list("adtl", {chunk("labl", {1})}),
                                 chunk("PAD ", {0, 0}),    chunk("inst", {1})};
  // Format tag 3 is neither of the two kinds checked here, PCM and ADPCM.
  Bytes unknownFormat = chunk("fmt ", Pack().u16(3).u16(1).u32(8000).u32(0).u16(4));
  // Four entries: a PCM wave, a list that is no wave, a wave of unknown format and an ADPCM wave
  // that announces 3 coefficients.
  Bytes file          = dlsFile({ptbl({0, 0, 0, 0}), list("wvpl", {wave(fmtPcm(1, 44100), Bytes(6, 1), quiet),
                                                                   list("INFO", {}), wave(unknownFormat, Bytes(4, 0)),
                                                                   wave(fmtAdpcm(1, 22050, 32, 3), Bytes(32, 0))})});
  ParsedDls parsed    = parseDls(file);
  ASSERT_EQ(parsed.result, DmResult_SUCCESS);
  DmDls* dls = parsed.dls.get();
  ASSERT_EQ(dls->wave_table_size, 4u);
  EXPECT_EQ(dls->wave_table[0].format, DmDlsWaveFormat_PCM);
  EXPECT_EQ(dls->wave_table[0].bits_per_sample, 16);
  EXPECT_EQ(dls->wave_table[0].pcm_size, 6u);
  EXPECT_EQ(log.count(DmLogLevel_WARN), 0u) << "the passed-over chunks and the data draw no warning";
  EXPECT_TRUE(log.has(DmLogLevel_DEBUG, "Dls: Expected wave-pool chunk to be of type 'wave'; got 'INFO'"));
  // The foreign list still uses up slot 1, so the entries after it keep their positions: the
  // unknown wave is at 2 and the ADPCM wave at 3.
  EXPECT_EQ(dls->wave_table[1].pcm, nullptr) << "the slot stays empty";
  EXPECT_TRUE(log.has(DmLogLevel_ERROR, "DmDls: Unknown Wave Format: 3"));
  // An unknown format keeps its slot but decodes to no samples.
  EXPECT_EQ(DmDls_decodeSamples(&dls->wave_table[2], nullptr, 0), 0u);
  const DmDlsWave& adpcm = dls->wave_table[3];
  EXPECT_TRUE(log.has(DmLogLevel_DEBUG, "DmDls: Invalid ADPCM coefficient count: 3"));
  EXPECT_EQ(adpcm.format, DmDlsWaveFormat_ADPCM);
  EXPECT_EQ(adpcm.block_align, 32);
  // A mono block spends 7 of its 32 bytes on the header, which holds 2 samples; the other 25 bytes
  // hold 2 each, so 50 + 2 = 52.
  EXPECT_EQ(adpcm.samples_per_block, 52);
  // The announced count of 3 is only reported; all 7 pairs are still expected in the tables.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(adpcm.coefficient_table_0[i], kAdpcmCoefficient1[i]);
    EXPECT_EQ(adpcm.coefficient_table_1[i], kAdpcmCoefficient2[i]);
  }
}

TEST(DmDlsParse, PoolTableCountIsCappedAtTheOffsetsHeld) {
  LogCapture log;
  // At 4 bytes an offset, 0x40000000 entries come to 2^32 bytes, which is 0 in 32-bit arithmetic,
  // so a size check done that way would let the count through.
  ParsedDls parsed = parseDls(dlsFile({ptbl({7, 8, 9}, 0x40000000u)}));
  ASSERT_EQ(parsed.result, DmResult_SUCCESS);
  ASSERT_EQ(parsed.dls->pool_table_size, 3u);
  EXPECT_EQ(parsed.dls->pool_table[2], 9u);
  EXPECT_EQ(log.count(DmLogLevel_ERROR), 1u);
}

TEST(DmDlsParse, AllocationFailuresAreReturnedAndReported) {
  LogCapture log;
  struct Case {
    const char* what;
    Bytes file;
    // These numbers follow the parser's order of allocation: the wave pool is second because the
    // pool table comes first. Adding or moving an allocation in the parser shifts them.
    uint64_t failing;  // counted from the parse call
    const char* report;
  };
  const Case cases[] = {
      {"pool table", dlsFile({ptbl({1, 2, 3})}), 1, "Dls: Failed to allocate 3 pool-table items"},
      {"instruments", dlsFile({colh(1), list("lins", {instrument({insh(0, 0, 0)})})}), 1, nullptr},
      {"connections",
       dlsFile(
           {colh(1), list("lins", {instrument({insh(0, 0, 0),
                                               articulatorList("lart", {articulator("art1", {{}, {}})})})})}),
       3, "DmDls: Failed to allocate 2 connection blocks for articulator"},
      {"waves", dlsFile({ptbl({0}), list("wvpl", {wave(fmtPcm(1, 8000), {})})}), 2,
       "Dls: Failed to allocate 1 wave-pool items"},
  };
  for (const Case& c : cases) {
    log.clear();
    DmDls* dls = nullptr;
    ASSERT_EQ(DmDls_create(&dls), DmResult_SUCCESS);
    // Made before the failure scope opens, so neither the collection nor this buffer counts
    // towards the failing allocation.
    void* buffer = dmBuffer(c.file.data(), c.file.size());
    DmResult result;
    {
      // Limited to the parse call: the checks, the log search and the release below run with
      // allocation working again.
      ScopedAllocationFailure fail(c.failing);
      result = DmDls_parse(dls, buffer, c.file.size());
    }
    EXPECT_EQ(result, DmResult_MEMORY_EXHAUSTED) << c.what;
    // The instruments case has no message to look for, so only its result is checked.
    if (c.report != nullptr) {
      EXPECT_TRUE(log.has(DmLogLevel_FATAL, c.report)) << c.what;
    }
    // The release also has to cope with a collection whose parse stopped halfway.
    DmDls_release(dls);
  }
}

}  // namespace
