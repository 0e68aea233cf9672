/*
 * Builds a music from patterns and adds up its playing time, which the mixer takes as idle while
 * it is 0.
 */
#include "musicplayer/music.h"

namespace Dx8 {

Music::Internal::Internal(const Internal& other)
    : pptn(other.pptn), groove(other.groove), volume(other.volume.load()), timeTotal(other.timeTotal) {}

Music::Music() : impl(std::make_shared<Internal>()) {}

void Music::addPattern(const PatternList& list) {
  for (size_t i = 0; i < list.size(); ++i) addPattern(list, i);
}

void Music::addPattern(const PatternList& list, size_t id) {
  if (!list.intern || id >= list.intern->pptn.size()) return;
  if (impl.use_count() > 1) impl = std::make_shared<Internal>(*impl);
  // The pattern shares ownership of its whole list, into which its notes point.
  std::shared_ptr<PatternList::PatternInternal> p(list.intern, &list.intern->pptn[id]);
  impl->pptn.push_back(p);
  // The groove levels of the list added last replace the earlier ones.
  impl->groove = list.intern->groove;
  impl->timeTotal += p->timeTotal;
}

void Music::setVolume(float v) {
  // Unlike addPattern, this writes to the shared data, so copies change too.
  impl->volume.store(v);
}

}  // namespace Dx8
