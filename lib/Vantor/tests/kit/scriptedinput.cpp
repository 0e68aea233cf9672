/*
 * Runs queued steps from a timer, at most one per firing of fire(). A firing that finds no step
 * ready counts as idle, and enough of those end the script through onExhausted.
 */
#include "scriptedinput.h"

#include <utility>

namespace vantor_kit {

ScriptedInput::ScriptedInput() {
  timer.timeout.bind(this, &ScriptedInput::fire);
}

ScriptedInput& ScriptedInput::then(std::function<void()> step) {
  steps.push_back(Step{nullptr, std::move(step)});
  return *this;
}

ScriptedInput& ScriptedInput::when(std::function<bool()> cond, std::function<void()> step) {
  steps.push_back(Step{std::move(cond), std::move(step)});
  return *this;
}

void ScriptedInput::start() {
  lastStep = std::chrono::steady_clock::now();
  timer.start(0);
}

void ScriptedInput::stop() {
  timer.stop();
}

void ScriptedInput::fire() {
  if (next < steps.size() && (!steps[next].cond || steps[next].cond())) {
    // A step may start a nested loop that fires this timer again: the index moves first.
    const std::size_t i = next++;
    lastStep            = std::chrono::steady_clock::now();
    steps[i].run();
    return;
  }
  // Steps do not reset idle, so waits add up: 150 idle passes before one step and 50 before
  // another reach a limit of 200.
  if (spent || ++idle < limit) return;
  if (patience.count() > 0 && std::chrono::steady_clock::now() - lastStep < patience) return;
  spent = true;
  timer.stop();
  if (onExhausted) onExhausted();
}

}  // namespace vantor_kit
