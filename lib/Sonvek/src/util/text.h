// Report helpers.
#pragma once

// A `%s` argument for a text that may be missing: a null name prints as nothing.
inline const char* DmInt_text(const char* text) {
  return text != nullptr ? text : "";
}
