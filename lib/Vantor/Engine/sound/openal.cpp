#include "openal.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/system/environment.h>

#include <system_error>

using namespace Vantor::Detail;

namespace {

struct LoadedOpenAl {
  OpenAl table;
  std::string failure;
};

}  // namespace

const OpenAl& OpenAl::get() {
  // Loaded once: a failure stays a failure, so a game that asks for a device on every screen looks
  // for the library once, and a table handed out is never written again.
  static const LoadedOpenAl loaded = [] {
    // OpenAL Soft has no call for its log level; it reads the environment once, at its first call,
    // which comes after this. Errors only, unless the user asks for more.
    Environment::setDefault("ALSOFT_LOGLEVEL", "1");
    LoadedOpenAl l;
    l.failure = load(l.table);
    return l;
  }();
  if (!loaded.failure.empty()) throw std::system_error(SoundErrc::NoDevice, loaded.failure);
  return loaded.table;
}
