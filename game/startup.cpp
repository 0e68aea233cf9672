/*
 * Picks the graphics back end and the GPU, and forwards the messages of two libraries to the
 * engine log. Both library sinks fold the levels into three: warnings and worse become errors,
 * info stays info, debug and trace become debug. logFileSink writes engine log lines to the file.
 */
#include "startup.h"

#include "commandline.h"

#include <cstring>

std::unique_ptr<Vantor::AbstractGraphicsApi> Startup::mkApi(const CommandLine& cmd) {
  // Only the Vulkan back end exists, so a request for DirectX 12 gets it too.
  return std::make_unique<Vantor::VulkanApi>(apiFlags(cmd));
}

Vantor::ApiFlags Startup::apiFlags(const CommandLine& cmd) {
  return cmd.isValidationMode() ? Vantor::ApiFlags::Validation : Vantor::ApiFlags::NoFlags;
}

std::string_view Startup::selectDevice(const Vantor::AbstractGraphicsApi& api) {
  return selectDevice(api.devices());
}

std::string_view Startup::selectDevice(const std::vector<Vantor::AbstractGraphicsApi::Props>& devices) {
  // Holds the name that the returned view points to, so the view outlives the device list; the
  // next call overwrites it.
  static Vantor::AbstractGraphicsApi::Props chosen;
  if (devices.empty()) return std::string_view();
  const Vantor::AbstractGraphicsApi::Props* pick = &devices.front();
  for (const auto& d : devices)
    if (d.type == Vantor::DeviceType::Discrete) {
      pick = &d;
      break;
    }
  chosen = *pick;
  // strnlen stops at the array's size, so a name that fills it without a terminator is not read
  // past its end.
  return std::string_view(chosen.name, strnlen(chosen.name, sizeof(chosen.name)));
}

void Startup::logFileSink(Vantor::WFile& file, Vantor::Log::Mode mode, const char* text) {
  file.write(text, std::strlen(text));
  file.write("\n", 1);
  // Flushing per error line only keeps ordinary logging cheap; earlier buffered lines go out with
  // it.
  if (mode == Vantor::Log::Error) file.flush();
}

void Startup::skardaSink(skarda::LogLevel level, const char*, const char* message) {
  switch (level) {
    case skarda::LogLevel::ERROR:
    case skarda::LogLevel::WARNING:
      Vantor::Log::e("[skarda] ", message);
      break;
    case skarda::LogLevel::INFO:
      Vantor::Log::i("[skarda] ", message);
      break;
    case skarda::LogLevel::DEBUG:
    case skarda::LogLevel::TRACE:
      Vantor::Log::d("[skarda] ", message);
      break;
  }
}

void Startup::sonvekSink(void*, DmLogLevel level, const char* message) {
  switch (level) {
    case DmLogLevel_FATAL:
    case DmLogLevel_ERROR:
    case DmLogLevel_WARN:
      Vantor::Log::e("[sonvek] ", message);
      break;
    case DmLogLevel_INFO:
      Vantor::Log::i("[sonvek] ", message);
      break;
    case DmLogLevel_DEBUG:
    case DmLogLevel_TRACE:
      Vantor::Log::d("[sonvek] ", message);
      break;
    default:
      break;
  }
}
