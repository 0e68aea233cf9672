#include "alcontextscope.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alc.h>
#include <AL/alext.h>

using namespace Vantor::Detail;

AlContextScope::AlContextScope(void* context) : previous(alcGetThreadContext()) {
  alcSetThreadContext(static_cast<ALCcontext*>(context));
}

AlContextScope::~AlContextScope() {
  alcSetThreadContext(static_cast<ALCcontext*>(previous));
}
