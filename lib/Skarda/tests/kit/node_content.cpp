#include "node_content.h"

#include <skarda/vfs.h>

namespace skarda_kit {

std::string node_content(const skarda::VfsNode* node) {
  if (node == nullptr) return "<missing>";
  auto r = node->open_read();
  return r->read_string(r->remaining());
}

}  // namespace skarda_kit
