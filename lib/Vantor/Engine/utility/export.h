#pragma once

// What libVantor exports. Everything else is hidden, so the program only sees the public API.
#if defined(VANTOR_BUILD)
#define VANTOR_API __attribute__((visibility("default")))
#else
#define VANTOR_API
#endif
