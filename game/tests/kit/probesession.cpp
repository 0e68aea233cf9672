#include "probesession.h"

#include <pthread.h>

namespace game_kit {

void ProbeSession::Deaths::add(int id) {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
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

int probeId(const GameSession* s) {
  const auto* p = dynamic_cast<const ProbeSession*>(s);
  return p != nullptr ? p->id : -1;
}

}  // namespace game_kit
