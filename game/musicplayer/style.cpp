#include "musicplayer/style.h"

#include "musicplayer/riff.h"

#include <algorithm>

namespace Dx8 {

namespace {

// An item size, then as many whole records as the chunk holds; each keeps the first `bytes` of its
// record and zeros beyond what a shorter record gives.
template <class T>
void readRecords(Riff& c, std::vector<T>& out, size_t bytes) {
  uint32_t itemSize = 0;
  c.read(&itemSize, sizeof(itemSize));
  out.clear();
  if (itemSize == 0) return;
  out.resize(c.remaining() / itemSize);
  const size_t take = std::min<size_t>(itemSize, bytes);
  for (auto& r : out) {
    c.read(&r, take);
    if (itemSize > bytes) c.skip(itemSize - bytes);
  }
}

}  // namespace

Style::Style(Riff& file) {
  if (!file.is("RIFF")) Riff::onError("not a riff");
  file.readListId("DMST");
  file.read([this](Riff& c) {
    if (c.is("guid")) {
      c.read(&guid, sizeof(guid));
    } else if (c.is("styh")) {
      c.read(&styh, sizeof(styh));
    } else if (c.is("RIFF")) {
      if (c.isListId("DMBD")) band.emplace_back(c);
    } else if (c.is("LIST")) {
      if (c.isListId("pttn"))
        patterns.emplace_back(c);
      else if (c.isListId("part"))
        parts.emplace_back(c);
    }
  });
}

Style::Part::Part(Riff& list) {
  list.read([this](Riff& c) {
    if (c.is("prth"))
      c.read(&header, kStylePartBytes);
    else if (c.is("note"))
      readRecords(c, notes, kStyleNoteBytes);
    else if (c.is("crve"))
      readRecords(c, curves, kStyleCurveBytes);
  });
}

const Style::Part* Style::findPart(const GUID& id) const {
  for (auto& p : parts)
    if (p.header.guidPartID == id) return &p;
  return nullptr;
}

}  // namespace Dx8
