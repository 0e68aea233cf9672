/*
 * Records the id and thread name of each dying ProbeSession in a shared, mutex-guarded list, which
 * outlives the sessions while a test holds it.
 */
#include "probesession.h"

#include <Vantor/system/threadname.h>

namespace game_kit {

void ProbeSession::Deaths::add(int id) {
  const std::string name = Vantor::ThreadName::current();
  std::lock_guard guard(sync);
  deaths.push_back({id, name});
}

std::vector<ProbeSession::Deaths::Death> ProbeSession::Deaths::list() const {
  std::lock_guard guard(sync);
  return deaths;
}

ProbeSession::~ProbeSession() {
  deaths->add(id);
}

// A null pointer and a session of another type both fail the cast and give -1.
int probeId(const GameSession* s) {
  const auto* p = dynamic_cast<const ProbeSession*>(s);
  return p != nullptr ? p->id : -1;
}

}  // namespace game_kit
