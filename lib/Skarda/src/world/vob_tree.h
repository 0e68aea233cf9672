#pragma once
#include <skarda/game_version.h>
#include <skarda/world/vob.h>

#include <memory>

namespace skarda {
class ReadArchive;

/// Reads one object tree (an object, its signed child count, then that many trees) and returns its
/// top object with every descendant attached, or null when the top entry yields no world object.
/// The whole tree is consumed, skipped parts included.
///
/// The walk keeps its own stack, so no file decides how deep the native stack grows. A reference to
/// an object whose subtree is still being read would make it its own descendant: it is dropped with
/// a warning, and its subtree skipped. A negative child count throws `std::length_error`, in a
/// kept subtree and in a skipped one alike.
std::shared_ptr<VirtualObject> parse_vob_tree(ReadArchive& r, GameVersion version);
}  // namespace skarda
