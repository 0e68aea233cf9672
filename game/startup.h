#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/io/wfile.h>
#include <Vantor/utility/log.h>
#include <skarda/logger.h>
#include <sonvek/sonvek.h>

#include <memory>
#include <string_view>
#include <vector>

class CommandLine;

// The pieces of the program's start-up that main strings together: the graphics back end and its
// GPU, and the sinks that route the log of each library into the engine log and the log file.
namespace Startup {

// Always the Vulkan back end; with the validation layer when the command line asks for it.
std::unique_ptr<Vantor::AbstractGraphicsApi> mkApi(const CommandLine& cmd);
Vantor::ApiFlags apiFlags(const CommandLine& cmd);

// The name of the GPU to open: the first discrete one, else the first listed; empty for no GPU. The
// view points into a copy that lives as long as the process.
std::string_view selectDevice(const Vantor::AbstractGraphicsApi& api);
std::string_view selectDevice(const std::vector<Vantor::AbstractGraphicsApi::Props>& devices);

// Writes one finished engine log line to the log file; an error line reaches the disk at once.
void logFileSink(Vantor::WFile& file, Vantor::Log::Mode mode, const char* text);
void skardaSink(skarda::LogLevel level, const char* loggerName, const char* message);
void sonvekSink(void* context, DmLogLevel level, const char* message);

}  // namespace Startup
