/*
 * Writes one debug log line for a class about to be bound, adding the skarda:: prefix itself, so
 * callers pass the bare class name.
 */
#include <skarda/addon/registration.h>
#include <skarda/logger.h>

namespace skarda {
void log_script_class_registration(const char* script_class, const char* native_class) {
  Logger::log(LogLevel::DEBUG, "Daedalus", "Registering script class \"%s\" as skarda::%s", script_class,
              native_class);
}
}  // namespace skarda
