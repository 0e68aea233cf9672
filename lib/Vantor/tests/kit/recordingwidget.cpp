/*
 * Counts a frame before running onRender, so the hook already sees it in renders.
 */
#include "recordingwidget.h"

namespace vantor_kit {

RecordingWindow::RecordingWindow() = default;

RecordingWindow::RecordingWindow(Vantor::SystemApi::ShowMode sm) : Recording<Vantor::Window>(sm) {}

void RecordingWindow::render() {
  ++renders;
  if (onRender) onRender();
}

}  // namespace vantor_kit
