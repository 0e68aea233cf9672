#pragma once
#include <skarda/model_script.h>

#include <string>

namespace skarda_kit {
/// The script as model-script text, one statement per line, every animation with an event block
/// (possibly empty). Numbers are written so that they read back exactly. The text form has no
/// place for `speed` and for the range of a ground sound, so those read back as 0 and 1000.
std::string mds_script(const skarda::ModelScript& script, std::string_view name = "model");
}  // namespace skarda_kit
