#pragma once

namespace skarda {
/// The one line every instance class logs when it binds its script class: the script class name
/// and the native class name without namespace.
void log_script_class_registration(const char* script_class, const char* native_class);
}  // namespace skarda
