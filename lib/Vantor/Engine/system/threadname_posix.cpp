#include "threadname.h"

#include <pthread.h>

#include <cstring>

namespace Vantor {

void ThreadName::setCurrent(const char* name) {
  // The system takes at most 15 bytes and refuses a longer name outright.
  char cut[16] = {};
  std::strncpy(cut, name, sizeof(cut) - 1);
  pthread_setname_np(pthread_self(), cut);
}

std::string ThreadName::current() {
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return {};
  return name;
}

}  // namespace Vantor
