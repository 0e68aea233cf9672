#pragma once

#include <cstdint>
#include <string>

namespace skarda {
class IInfo;
}

// One dialogue choice handed to the dialogue window.
struct DlgChoice {
  std::string title;
  int32_t sort      = 0;
  uint32_t scriptFn = 0;
  bool isTrade      = false;
  // The entry the choice belongs to; the binding keeps it alive for its own life.
  skarda::IInfo* handle = nullptr;
};
