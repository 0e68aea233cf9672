#pragma once

#include <world/aiqueue.h>

#include <string>
#include <vector>

namespace game_kit {

// Every field of an action as one line, so a comparison names the field that differs.
std::string describe(const AiQueue::AiAction& a);

// The queue's actions front to back, described; the queue is left as it was.
std::vector<std::string> describeQueue(AiQueue q);

}  // namespace game_kit
