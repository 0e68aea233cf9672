/*
 * Makes pseudo-random but encodable streams. For each plane Maker walks the block grid, picks a
 * type that the options and the position allow, and fills the block with random content;
 * sampleStream passes the resulting rows to writeVideoSection and adds audio if asked. One
 * generator runs through all planes and frames, so an added or removed draw shifts what comes
 * after it.
 */
#include "samplestreams.h"

#include <algorithm>
#include <random>

#include "audiowriter.h"
#include "bink/video.h"
#include "planewriter.h"

namespace BinkKit {

namespace {

using V = Bink::Video;

struct Maker {
  std::mt19937 rng;
  StreamKind kind;
  bool firstFrame;
  bool transforms;
  int maxQuant;
  bool scaledPredicted;
  bool scaledAnyColumn;
  // Where the block being made sits, and how far its displaced source may reach: sources stay
  // inside the visible plane, as other decoders refuse them outside.
  int x = 0, y = 0, maxX = 0, maxY = 0;

  // Offsets keep the 8-pixel source inside 0 to maxX: with maxX 56 and r 15, x = 0 allows 0 to 15
  // and x = 56 allows -15 to 0. x must not exceed maxX, or the range would be empty; pickType sees
  // to that.
  int dx(int r) { return range(std::max(-r, -x), std::min(r, maxX - x)); }
  int dy(int r) { return range(std::max(-r, -y), std::min(r, maxY - y)); }

  // Both ends are included, and lo must not exceed hi.
  int range(int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); }

  void coefficients(int32_t coef[64], int density, int bits) {
    for (int i = 0; i < 64; ++i) coef[i] = 0;
    // Entry 0 stays zero because the DC travels as a separate value. density is the chance out of
    // 64 that a position gets a draw, which may itself be 0.
    for (int i = 1; i < 64; ++i)
      if (range(0, 63) < density) coef[i] = range(-(1 << bits) + 1, (1 << bits) - 1);
  }

  BlockCode block(int type) {
    switch (type) {
      case V::SKIP_BLOCK:
        return skipBlock();
      case V::MOTION_BLOCK:
        return motionBlock(dx(15), dy(15));
      case V::RUN_BLOCK: {
        std::vector<RunLayout> runs;
        int left = 64;
        // Stops with 0 or 1 pixels left. In the second case the lengths add up to 63 and runBlock
        // uses the extra colour passed below.
        while (left > 1) {
          RunLayout r;
          r.length = std::min(left, range(1, 16));
          r.fill   = range(0, 1) == 1;
          for (int i = 0; i < (r.fill ? 1 : r.length); ++i) r.colors.push_back(range(0, 255));
          left -= r.length;
          runs.push_back(r);
        }
        return runBlock(range(0, 15), runs, range(0, 255));
      }
      case V::RESIDUE_BLOCK: {
        int16_t res[64] = {};
        // At most 12 values of magnitude up to 12 have no more than 3 set bits each, so 36 steps
        // at worst, well under the limit of 128 in encodeResidue.
        for (int i = 0; i < 12; ++i) res[range(0, 63)] = int16_t(range(-12, 12));
        return residueBlock(dx(8), dy(8), res);
      }
      case V::INTRA_BLOCK: {
        int32_t coef[64];
        coefficients(coef, kind == StreamKind::IntraHeavy ? 40 : 10, kind == StreamKind::IntraHeavy ? 7 : 4);
        return intraBlock(range(0, 2047), coef, range(0, maxQuant));
      }
      case V::FILL_BLOCK:
        return fillBlock(range(0, 255));
      case V::INTER_BLOCK: {
        int32_t coef[64];
        coefficients(coef, 12, 4);
        return interBlock(dx(6), dy(6), range(-200, 200), coef, range(0, maxQuant));
      }
      case V::PATTERN_BLOCK: {
        uint8_t rows[8];
        for (auto& r : rows) r = uint8_t(range(0, 255));
        return patternBlock(range(0, 255), range(0, 255), rows);
      }
      default: {
        uint8_t px[64];
        for (auto& p : px) p = uint8_t(range(0, 255));
        return rawBlock(px);
      }
    }
  }

  int pickType() {
    const int t          = pickAny();
    const bool displaced = t == V::MOTION_BLOCK || t == V::RESIDUE_BLOCK || t == V::INTER_BLOCK;
    // A partly visible edge block has no valid source range: a plane 20 wide has maxX 12, and its
    // third block sits at x = 16. This check comes before dx and dy are called.
    if (displaced && (x > maxX || y > maxY)) return V::SKIP_BLOCK;
    if (!transforms && (t == V::INTRA_BLOCK || t == V::INTER_BLOCK)) return V::FILL_BLOCK;
    return t;
  }

  int pickAny() {
    if (firstFrame) {
      static const int intra[] = {V::RUN_BLOCK, V::INTRA_BLOCK, V::FILL_BLOCK, V::PATTERN_BLOCK,
                                  V::RAW_BLOCK};
      if (kind == StreamKind::IntraHeavy) return V::INTRA_BLOCK;
      return intra[range(0, 4)];
    }
    switch (kind) {
      case StreamKind::IntraHeavy:
        return range(0, 9) ? int(V::INTRA_BLOCK) : int(V::INTER_BLOCK);
      case StreamKind::SkipMotion: {
        const int r = range(0, 19);
        return r < 12 ? int(V::SKIP_BLOCK) : r < 19 ? int(V::MOTION_BLOCK) : int(V::FILL_BLOCK);
      }
      default: {
        // The draw is used directly as a block type. A plain scaled type is turned into a skip
        // because scaled blocks need a sub-type and a cover below, which only plane arranges.
        int t = range(0, 9);
        return t == V::SCALED_BLOCK ? int(V::SKIP_BLOCK) : t;
      }
    }
  }

  Rows plane(const PlaneGeometry& g, uint32_t height) {
    maxX = int(g.width) - 8;
    maxY = int(height) - 8;
    Rows rows(g.bh);
    std::vector<uint32_t> scaledAt;  // columns covered by a scaled block of the even row above
    for (uint32_t by = 0; by < g.bh; ++by) {
      std::vector<uint32_t> next;
      for (uint32_t bx = 0; bx < g.bw;) {
        x = int(8 * bx), y = int(8 * by);
        // Both rows step over a scaled block by two columns, so bx lands exactly on the columns
        // noted by the even row.
        if (by % 2 && std::find(scaledAt.begin(), scaledAt.end(), bx) != scaledAt.end()) {
          rows[by].push_back(scaledCover());
          bx += 2;
          continue;
        }
        // A scaled block needs a row below for its cover. With scaledAnyColumn it may also start
        // in the last column and reach past the grid.
        const bool canScale = by % 2 == 0 && by + 1 < g.bh && kind == StreamKind::Mixed &&
                              (scaledAnyColumn || (bx % 2 == 0 && bx + 1 < g.bw));
        if (canScale && range(0, 7) == 0) {
          int sub;
          // Draws again until the sub-type is allowed; motion is refused whatever the options say.
          do sub = pickType();
          while (sub == V::MOTION_BLOCK ||
                 (!scaledPredicted &&
                  (sub == V::SKIP_BLOCK || sub == V::RESIDUE_BLOCK || sub == V::INTER_BLOCK)));
          rows[by].push_back(scaled(block(sub)));
          next.push_back(bx);
          bx += 2;
          continue;
        }
        rows[by].push_back(block(pickType()));
        ++bx;
      }
      scaledAt = by % 2 == 0 ? next : std::vector<uint32_t>{};
    }
    return rows;
  }
};

}  // namespace

FileLayout sampleStream(const StreamOptions& o) {
  FileLayout layout;
  layout.width  = o.width;
  layout.height = o.height;
  layout.flags  = o.alpha ? V::BINK_FLAG_ALPHA : 0;
  if (o.audio) layout.tracks = {{22050, 0}, {44100, 0x3000}};
  // The values follow the declaration order of Maker's fields, so reordering those fields must be
  // matched here.
  Maker m{std::mt19937(o.seed), o.kind, true, o.transforms, o.maxQuant, o.scaledPredicted, o.scaledAnyColumn};
  for (int f = 0; f < o.frames; ++f) {
    m.firstFrame = f == 0;
    SectionLayout s;
    if (o.alpha) s.alpha = m.plane(lumaGeometry(o.width, o.height), o.height);
    s.y      = m.plane(lumaGeometry(o.width, o.height), o.height);
    // The first frame keeps its chroma even with lumaOnly, so later luma-only frames have chroma
    // before them.
    s.chroma = !(o.lumaOnly && f > 0);
    if (s.chroma) {
      s.v = m.plane(chromaGeometry(o.width, o.height), o.height >> 1);
      s.u = m.plane(chromaGeometry(o.width, o.height), o.height >> 1);
    }
    FrameLayout frame;
    frame.key   = f == 0;
    frame.video = writeVideoSection(o.width, o.height, o.alpha, s);
    if (o.audio) {
      BitWriter mono, stereo;
      writeAudioBlock(mono, false, {randomAudioChannel(1024, 23, o.seed + f)});
      writeAudioBlock(stereo, true,
                      {randomAudioChannel(2048, 25, o.seed + 7 * f), randomAudioChannel(2048, 25, f)});
      frame.audio = {writeAudioSection({mono}), writeAudioSection({stereo, stereo})};
    }
    layout.frames.push_back(frame);
  }
  return layout;
}

}  // namespace BinkKit
