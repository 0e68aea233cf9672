/*
 * Builds whole test pictures as encoded bytes. Each plane becomes rows of blocks on the grid that
 * lumaGeometry or chromaGeometry gives, the three planes meet in a SectionLayout, and
 * writeVideoSection encodes them. filledVideo repeats this per frame to fill a FileLayout.
 */
#include "pictures.h"

#include "planewriter.h"

namespace BinkKit {

namespace {

Rows rawRows(const PlaneGeometry& g, int plane, const PlaneBytes& bytes) {
  Rows rows(g.bh);
  for (uint32_t by = 0; by < g.bh; ++by)
    for (uint32_t bx = 0; bx < g.bw; ++bx) {
      uint8_t px[64];
      // The block grid is rounded up to whole blocks, so bytes is also asked for positions past
      // the visible edge: a luma width of 20 gives 3 blocks and x up to 23.
      for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) px[y * 8 + x] = bytes(plane, bx * 8 + x, by * 8 + y);
      rows[by].push_back(rawBlock(px));
    }
  return rows;
}

}  // namespace

std::vector<uint8_t> rawPictureSection(uint32_t w, uint32_t h, const PlaneBytes& bytes) {
  SectionLayout s;
  s.y = rawRows(lumaGeometry(w, h), 0, bytes);
  s.u = rawRows(chromaGeometry(w, h), 1, bytes);
  s.v = rawRows(chromaGeometry(w, h), 2, bytes);
  return writeVideoSection(w, h, false, s);
}

std::vector<uint8_t> filledSection(uint32_t w, uint32_t h, int y, int u, int v) {
  SectionLayout s;
  s.y = uniformRows(lumaGeometry(w, h), fillBlock(y));
  s.u = uniformRows(chromaGeometry(w, h), fillBlock(u));
  s.v = uniformRows(chromaGeometry(w, h), fillBlock(v));
  return writeVideoSection(w, h, false, s);
}

std::vector<uint8_t> brokenSection(uint32_t w, uint32_t h) {
  BlockCode bad = fillBlock(0);
  // Type 11 still passes the writer's check for symbols below 12, so the section gets written.
  bad.type      = 11;
  SectionLayout s;
  s.y      = uniformRows(lumaGeometry(w, h), bad);
  s.chroma = false;
  return writeVideoSection(w, h, false, s);
}

FileLayout filledVideo(uint32_t w, uint32_t h, int frames, std::vector<TrackLayout> tracks, uint32_t num,
                       uint32_t den) {
  FileLayout layout;
  layout.width  = w;
  layout.height = h;
  layout.fpsNum = num;
  layout.fpsDen = den;
  layout.tracks = std::move(tracks);
  for (int f = 0; f < frames; ++f) {
    FrameLayout frame;
    frame.video = filledSection(w, h, (10 + f) % 256, 100, 140);
    // Sized from layout.tracks because the parameter was moved from above.
    frame.audio.assign(layout.tracks.size(), {});
    layout.frames.push_back(std::move(frame));
  }
  return layout;
}

}  // namespace BinkKit
