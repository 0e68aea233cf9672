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

}  // namespace Vantor
