/*
 * Writes a debug line with the object's name when fired, nothing more.
 */
#include "earthquake.h"

#include <Vantor/utility/log.h>

void Earthquake::onTrigger(const TriggerEvent&) {
  Vantor::Log::d("TODO: earthquake, \"", vobName, "\"");
}
