#pragma once
#include <skarda/object.h>

#include <memory>
#include <vector>

namespace skarda::detail {
/// The fields through which a record shares ownership of other records of its archive: a world
/// object's children, a saved trigger's other object, a character's carried object, enemy and
/// items, a container's items, a camera's keys, a block's nested block and a cut-scene context's
/// stages. References let a file chain records through them without limit, and close rings.

/// Appends the record named by each of those fields of `record`, once per field that holds one.
void list_links(Object& record, std::vector<const Object*>& out);

/// Moves those fields of `record` into `out`, leaving them empty.
void take_links(Object& record, std::vector<std::shared_ptr<Object>>& out);

/// Drops `doomed` and whatever only they hold, at any depth, without recursion: a record that
/// nothing else holds is emptied of its links before it dies.
void release_records(std::vector<std::shared_ptr<Object>> doomed);

/// For destructors: releases what `record`, now dying, holds through its links.
void release_links_of(Object& record);
}  // namespace skarda::detail
