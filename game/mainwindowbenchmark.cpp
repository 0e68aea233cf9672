#include "mainwindow.h"

#include "morrak.h"
#include "utils/string_frm.h"
#include "world/triggers/cscamera.h"

#include <Vantor/system/systemapi.h>
#include <Vantor/utility/log.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

void MainWindow::BenchmarkData::clear() {
  low1procent.clear();
  low1procent.reserve(128);
  numFrames = 0;
  fpsSum    = 0;
  profile.clear();
}

void MainWindow::BenchmarkData::push(uint64_t t) {
  numFrames += 1;
  fpsSum += t == 0 ? 60.0 : 1000.0 / double(t);
  // Sorted from longest to shortest; an equal time goes before those already there.
  const auto at = std::lower_bound(low1procent.begin(), low1procent.end(), t, std::greater<uint64_t>());
  low1procent.insert(at, t);
  const size_t keep = (numFrames + 99) / 100;
  if (low1procent.size() > keep) low1procent.resize(keep);
}

void MainWindow::onBenchmarkFinished() {
  if (benchmark.numFrames == 0) return;
  const double average = benchmark.fpsSum / double(benchmark.numFrames);
  double low           = 0;
  size_t lowCount      = 0;
  for (uint64_t v : benchmark.low1procent) {
    if (v == 0) continue;
    low += 1000.0 / double(v);
    ++lowCount;
  }
  if (lowCount > 0) low /= double(lowCount);
  // Where the frames' time went, before the rates the benchmark ends with.
  for (const std::string& l : benchmark.profile.report()) {
    Vantor::Log::i(l);
    console.printLine(l);
  }
  benchmark.clear();

  const string_frm<64> line("Benchmark: low 1% = ", low, " fps = ", average);
  Vantor::Log::i(line.view());
  console.printLine(line.view());
  writeBenchmarkPicture();

  if (Morrak::inst()->isBenchmarkModeCi()) {
    Vantor::Log::i("Exiting benchmark");
    Vantor::SystemApi::exit();
  } else {
    console.setFocus(true);
    consoleExec();
  }
}

void MainWindow::writeBenchmarkPicture() {
  Camera* camera = Morrak::inst()->camera();
  if (benchmarkPicture.empty() || camera == nullptr || !pathCamera || pathCs == nullptr) return;
  // The path's camera copy, posed where the path ends: the last frame shown stood wherever the
  // frame rate left it, the end is the same at every rate. The player's camera comes back
  // afterwards, whatever the writing does.
  struct Swap {
    Camera& a;
    Camera& b;
    Swap(Camera& a, Camera& b) : a(a), b(b) { std::swap(a, b); }
    ~Swap() { std::swap(a, b); }
  };
  try {
    const Swap swapped(*camera, *pathCamera);
    Vantor::Vec3 eye = pathCs->position();
    camera->setPosition(eye);
    Vantor::Vec3 dir         = eye;
    const Vantor::PointF yaw = pathCs->spin(dir);
    if (dir.length() > 0) camera->setAngles(yaw);
    writeScreenshot(benchmarkPicture.c_str());
    Vantor::Log::i("Benchmark picture: ", benchmarkPicture);
  } catch (const std::exception& e) {
    Vantor::Log::e("unable to write benchmark picture \"", benchmarkPicture, "\": ", e.what());
  }
  pathCamera.reset();
  pathCs = nullptr;
}
