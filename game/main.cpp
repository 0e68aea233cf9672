/*
 * Starts the program: sends log output to a file, sets up crash logging, picks a graphics device,
 * builds the global objects and the window, and then runs the event loop. The order of the locals
 * matters because they are destroyed in reverse: the window's destructor still calls on the
 * GameMusic and Morrak instances and waits for the device.
 */
#include "commandline.h"
#include "gamemusic.h"
#include "mainwindow.h"
#include "morrak.h"
#include "resources.h"
#include "startup.h"
#include "utils/crashlog.h"
#include "utils/workers.h"

#include <Vantor/graphics/device.h>
#include <Vantor/io/wfile.h>
#include <Vantor/system/application.h>
#include <Vantor/utility/log.h>

#include <memory>

namespace {

// Lives until the exit handlers run, so lines logged while main's objects are torn down still reach it.
Vantor::WFile& logFile() {
  static Vantor::WFile file("log.txt");
  return file;
}

}  // namespace

int main(int argc, const char** argv) {
  try {
    Vantor::WFile& file = logFile();
    Vantor::Log::setOutputCallback(
        [&file](Vantor::Log::Mode mode, const char* text) { Startup::logFileSink(file, mode, text); });
  } catch (...) {
    Vantor::Log::e("unable to setup logfile - fallback to console log");
  }

  CrashLog::setup();
  skarda::Logger::set(skarda::LogLevel::INFO, Startup::skardaSink);
  Dm_setLogger(DmLogLevel_INFO, Startup::sonvekSink, nullptr);

  Vantor::Log::i("Brisveldan v1.0.3756");
  Workers::setThreadName("Main thread");

  CommandLine cmd(argc, argv);
  auto api                    = Startup::mkApi(cmd);
  const std::string_view name = Startup::selectDevice(*api);
  // The selected name is recorded before the device is made, so it is already known if device
  // creation crashes; the device's own name replaces it afterwards.
  CrashLog::setGpu(name);
  Vantor::Device device(*api, name);
  CrashLog::setGpu(device.properties().name);

  Resources resources(device);
  Morrak morrak;
  GameMusic music;
  morrak.setupGlobalScripts();

  Vantor::Application app;
  MainWindow window(device);
  return app.exec();
}
