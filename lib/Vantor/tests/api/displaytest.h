#pragma once

#include "displayfixture.h"

#include <vantor_kit/windowdriver.h>

// The fixture of the window tests that hold on every platform.
using WindowTest = DisplayTestOf<vantor_kit::WindowDriver>;
