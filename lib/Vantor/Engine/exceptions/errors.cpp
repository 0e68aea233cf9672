/*
 * Gives the engine's system, graphics and sound errors their std::error_code form. Each enum has a
 * category object and a message table; make_error_code joins the number to the category, and
 * message hands the number to one shared lookup. The tables are indexed by the enum values, so a
 * new code needs its text at the same position.
 */
#include "errors.h"

#include <array>
#include <string_view>

using namespace Vantor;

namespace {

constexpr std::string_view unrecognized = "(unrecognized error)";

// Each table is checked against its own length: among the graphics codes 14 finds the last text,
// and 15 gives the unrecognized one.
template <size_t N>
std::string lookup(const std::array<std::string_view, N>& table, int code) {
  if (code < 0 || size_t(code) >= N) return std::string(unrecognized);
  return std::string(table[size_t(code)]);
}

constexpr std::array<std::string_view, 5> systemMessages = {
    "Unable to register window class",
    "Unable to create window",
    "Unable to open file",
    "Unable to load asset",
    "Unable to save asset",
};

// "whitch" and "suported" are the engine's own texts; callers and logs match them as they stand.
constexpr std::array<std::string_view, 15> graphicsMessages = {
    "No device",
    "Out of device memory",
    "Out of memory",
    "Invalid shader module",
    "Usage of texture format whitch is not supported by device",
    "Invalid uniform buffer",
    "Invalid texture",
    "Invalid buffer update",
    "Uniform/Storage buffer element is too large",
    "Texture size is too large",
    "Invalid storage buffer",
    "Frame buffer is not set, before drawcall",
    "Dispatch compute is not allowed in render pass",
    "Extension is not suported",
    "Invalid acceleration structure",
};

// The first text equals the graphics one; only the category tells the two apart.
constexpr std::array<std::string_view, 2> soundMessages = {
    "No device",
    "Sound channels count must be 1 or 2",
};

}  // namespace

SystemErrCategory& SystemErrCategory::instance() {
  // Categories compare by address, so each must exist once. A function-local static is made on
  // first use, in time for errors raised while other statics are built.
  static SystemErrCategory inst;
  return inst;
}

const char* SystemErrCategory::name() const noexcept {
  // Streaming a std::error_code prints this name, a colon and the number, as in
  // Vantor.SystemApi.Error:2 for UnableToOpenFile.
  return "Vantor.SystemApi.Error";
}

std::string SystemErrCategory::message(int code) const {
  return lookup(systemMessages, code);
}

GraphicsErrCategory& GraphicsErrCategory::instance() {
  static GraphicsErrCategory inst;
  return inst;
}

const char* GraphicsErrCategory::name() const noexcept {
  return "Vantor.AbstractGraphicsApi.Error";
}

std::string GraphicsErrCategory::message(int code) const {
  return lookup(graphicsMessages, code);
}

SoundErrCategory& SoundErrCategory::instance() {
  static SoundErrCategory inst;
  return inst;
}

const char* SoundErrCategory::name() const noexcept {
  return "Vantor.SoundDevice.Error";
}

std::string SoundErrCategory::message(int code) const {
  return lookup(soundMessages, code);
}

std::error_code Vantor::make_error_code(SystemErrc e) {
  return std::error_code(int(e), SystemErrCategory::instance());
}

std::error_code Vantor::make_error_code(GraphicsErrc e) {
  return std::error_code(int(e), GraphicsErrCategory::instance());
}

std::error_code Vantor::make_error_code(SoundErrc e) {
  return std::error_code(int(e), SoundErrCategory::instance());
}
