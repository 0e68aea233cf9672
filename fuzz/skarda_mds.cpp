// Loads a model script from raw bytes, so the first two bytes reach both the text and the binary
// reader. Syntax errors and the number conversions' standard errors are expected outcomes; any
// other exception, a crash, a hang or a sanitizer report is a finding.
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/model_script.h>
#include <skarda/stream.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(data), size);
  skarda::ModelScript script;
  try {
    script.load(r.get());
  } catch (const skarda::Error&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return 0;
}
