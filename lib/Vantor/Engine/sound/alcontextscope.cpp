/*
 * Swaps the calling thread's OpenAL context in and back out; nested scopes must end in reverse
 * order.
 */
#include "alcontextscope.h"

#include "openal.h"

using namespace Vantor::Detail;

AlContextScope::AlContextScope(void* context) : previous(OpenAl::get().alcGetThreadContext()) {
  OpenAl::get().alcSetThreadContext(static_cast<ALCcontext*>(context));
}

AlContextScope::~AlContextScope() {
  OpenAl::get().alcSetThreadContext(static_cast<ALCcontext*>(previous));
}
