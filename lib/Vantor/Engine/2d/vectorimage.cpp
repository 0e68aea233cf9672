/*
 * Records drawing as one point buffer, buf, cut into blocks that each describe a run of points and
 * the state they share. Setters go through implChange, which opens a new block when the state
 * differs and the current one already has points; addPoint then extends the last block. pushState
 * and popState save and restore that state by index. Sprites in use are also collected in slock
 * until the next clear or reset.
 */
#include "vectorimage.h"

#include <Vantor/2d/svgdocument.h>
#include <Vantor/io/rfile.h>

#include <exception>
#include <vector>

namespace Vantor {

void VectorImage::SpriteLock::insert(const Sprite& s) {
  const void* page = s.pageId();
  const Rect rect  = s.pageRect();
  // Searches from the newest entry, so a sprite that is set repeatedly is found quickly. Page and
  // rectangle together identify an entry.
  for (auto it = spr.rbegin(); it != spr.rend(); ++it)
    if (it->pageId() == page && it->pageRect() == rect) return;
  spr.push_back(s);
}

VectorImage::VectorImage() = default;

VectorImage::~VectorImage() = default;

bool VectorImage::sameTexture(const Texture& a, const Texture& b) {
  return a.brush.get() == b.brush.get() && a.sprite.pageId() == b.sprite.pageId();
}

VectorImage::Block& VectorImage::current() {
  // A device that was never cleared has no block yet: the first use opens one.
  if (blocks.empty()) blocks.emplace_back();
  return blocks.back();
}

template <class Apply>
void VectorImage::implChange(bool equal, Apply apply) {
  if (equal) return;
  Block& cur = current();
  // No point depends on an empty block's state, so it is edited in place; several setters in a row
  // therefore leave one block, not a chain of empty ones.
  if (cur.size == 0) {
    apply(static_cast<State&>(cur));
    return;
  }
  // The new block copies the old state and changes one part of it. With 6 points recorded, it
  // begins at 6 with size 0, so the blocks cover the buffer without gaps.
  Block next = cur;
  next.begin = buf.size();
  next.size  = 0;
  apply(static_cast<State&>(next));
  blocks.push_back(std::move(next));
}

void VectorImage::implSetTexture(const Texture& t) {
  implChange(sameTexture(current().tex, t), [&](State& st) { st.tex = t; });
}

void VectorImage::clear() {
  buf.clear();
  // One block is kept and reset, so recording restarts from the default state.
  if (blocks.empty())
    blocks.emplace_back();
  else
    blocks.resize(1);
  blocks[0] = Block();
  stateStk.clear();
  slock.clear();
}

void VectorImage::addPoint(const Point& p) {
  Block& cur = current();
  buf.push_back(p);
  ++cur.size;
}

// Drops trailing blocks that hold no points, left by state changes after the last point. The first
// block stays even when empty.
void VectorImage::commitPoints() {
  while (blocks.size() > 1 && blocks.back().size == 0) blocks.pop_back();
}

void VectorImage::beginPaint(bool clear, std::uint32_t w, std::uint32_t h) {
  if (clear) {
    this->clear();
    info = Info{w, h};
  } else if (blocks.empty()) {
    // Without a clear the recording is continued; this branch sets up the first block when there
    // is none, and leaves info alone.
    this->clear();
  }
  ++paintScope;
}

void VectorImage::endPaint() {
  --paintScope;
}

std::size_t VectorImage::pushState() {
  const std::size_t id = stateStk.size();
  stateStk.push_back(static_cast<const State&>(current()));
  return id;
}

void VectorImage::popState(std::size_t id) {
  // Only a state saved since the last clear can be restored.
  if (id >= stateStk.size()) return;
  // A copy, compared and applied before the stack shrinks below.
  const State saved = stateStk[id];
  const State& cur  = current();
  const bool equal  = cur.tp == saved.tp && cur.blend == saved.blend && sameTexture(cur.tex, saved.tex);
  implChange(equal, [&](State& st) { st = saved; });
  // implChange may have pushed a block and moved the storage, so cur must not be used from here
  // on.
  Block& now = current();
  now.hasImg = !saved.tex.brush.isEmpty() || !saved.tex.sprite.isEmpty();
  // Drops the restored entry and those saved after it, so popping an outer id also discards the
  // inner ones.
  stateStk.resize(id);
}

void VectorImage::setState(const TexPtr& tex, const Color&, TextureFormat frm, ClampMode clamp) {
  implSetTexture(Texture{tex, frm, clamp, Sprite()});
  // Comes after the texture change, so that the flag lands on the block the next points will join.
  current().hasImg = !tex.isEmpty();
}

void VectorImage::setState(const Sprite& spr, const Color&) {
  implSetTexture(Texture{TexPtr(), TextureFormat::Undefined, ClampMode::Repeat, spr});
  current().hasImg = !spr.isEmpty();
  slock.insert(spr);
}

void VectorImage::setTopology(Topology t) {
  implChange(current().tp == t, [&](State& st) { st.tp = t; });
}

void VectorImage::setBlend(Blend b) {
  implChange(current().blend == b, [&](State& st) { st.blend = b; });
}

// Goes further than clear: it leaves no block at all, and current opens one on first use. The
// size, topology and paint nesting also return to their defaults.
void VectorImage::implReset() {
  topology = Topology::Triangles;
  stateStk.clear();
  blocks.clear();
  buf.clear();
  slock.clear();
  info       = Info{};
  paintScope = 0;
}

bool VectorImage::loadSvg(const void* data, std::size_t size) {
  // The check comes before the reset, so rejected data leaves the present image untouched.
  if (!Detail::SvgDocument::parses(data, size)) return false;
  implReset();
  return true;
}

bool VectorImage::load(const char* path) {
  if (path == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  try {
    RFile file(path);
    bytes.resize(file.size());
    // A short read counts as failure, so a partly filled buffer never reaches the parser.
    if (file.read(bytes.data(), bytes.size()) != bytes.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  return loadSvg(bytes.data(), bytes.size());
}

}  // namespace Vantor
