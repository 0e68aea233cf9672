#include "morrak.h"

Morrak* Morrak::instance = nullptr;

const Morrak::Options& Morrak::options() {
  static const Options defaults;
  return instance != nullptr ? instance->opts : defaults;
}
