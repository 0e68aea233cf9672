#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusScript;

/// The standard spoken lines of one voice. Only the line this library names is held; the game binds
/// the voice class as opaque and reads the others by member name.
class ISvm : public DaedalusInstance {
 public:
  std::string smalltalk01;

  /// Binds each line of "C_SVM" that the script declares; none is required.
  static void register_(DaedalusScript& script);
};
}  // namespace skarda
