// Applying messages, shared by the performance's render loop.
#pragma once

#include "performance.h"

// Applies a due message (its trace first); the caller keeps the message's references.
void DmInt_applyMessage(DmPerformance* performance, DmMessage* message);
