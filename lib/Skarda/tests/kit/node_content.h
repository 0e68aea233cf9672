#pragma once
#include <string>

namespace skarda {
class VfsNode;
}

namespace skarda_kit {
/// The bytes of a file node as text, or "<missing>" for no node, so a failed lookup reads plainly
/// in a test's expectation.
std::string node_content(const skarda::VfsNode* node);
}  // namespace skarda_kit
