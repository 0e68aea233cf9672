#pragma once

#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace Vantor {

// The engine's log. Each call formats its arguments one after another, with no separators, into a
// line buffer on the caller's stack; every finished line goes to stdout (info, debug) or stderr
// (error) and then to the output callback when one is installed. Nothing is allocated on the way.
class VANTOR_API Log final {
 public:
  enum Mode : uint8_t {
    Info  = 0,
    Error = 1,
    Debug = 2,
  };

  template <class... Args>
  static void i(const Args&... args) {
    print(Info, args...);
  }
  template <class... Args>
  static void e(const Args&... args) {
    print(Error, args...);
  }
  template <class... Args>
  static void d(const Args&... args) {
    print(Debug, args...);
  }

  // Replaces the callback that receives every line after the console; an empty function removes it.
  // The callback may log itself: the nested message is emitted before the outer call returns.
  static void setOutputCallback(std::function<void(Log::Mode, const char*)> fn);

 private:
  Log() = default;

  static constexpr size_t kLineBuffer = 256;

  struct Context {
    Mode mode;
    char buffer[kLineBuffer];
  };

  struct Globals {
    std::function<void(Log::Mode, const char*)> outFn;
    std::recursive_mutex sync;
  };

  template <class... Args>
  static void print(Mode mode, const Args&... args) {
    Context ctx;
    ctx.mode     = mode;
    char* out    = ctx.buffer;
    size_t count = kLineBuffer;
    (write(ctx, out, count, args), ...);
    printImpl(ctx, out, count);
  }

  static void write(Context& ctx, char*& out, size_t& count, const char* msg);
  static void write(Context& ctx, char*& out, size_t& count, std::string_view msg);
  static void write(Context& ctx, char*& out, size_t& count, const std::string& msg);
  static void write(Context& ctx, char*& out, size_t& count, char msg);
  static void write(Context& ctx, char*& out, size_t& count, int8_t msg);
  static void write(Context& ctx, char*& out, size_t& count, uint8_t msg);
  static void write(Context& ctx, char*& out, size_t& count, int16_t msg);
  static void write(Context& ctx, char*& out, size_t& count, uint16_t msg);
  static void write(Context& ctx, char*& out, size_t& count, const int32_t& msg);
  static void write(Context& ctx, char*& out, size_t& count, const uint32_t& msg);
  static void write(Context& ctx, char*& out, size_t& count, const int64_t& msg);
  static void write(Context& ctx, char*& out, size_t& count, const uint64_t& msg);
  static void write(Context& ctx, char*& out, size_t& count, float msg);
  static void write(Context& ctx, char*& out, size_t& count, double msg);
  static void write(Context& ctx, char*& out, size_t& count, const void* msg);
  static void write(Context& ctx, char*& out, size_t& count, std::thread::id msg);

  static void putChar(Context& ctx, char*& out, size_t& count, char c);
  static void writeText(Context& ctx, char*& out, size_t& count, const char* text, size_t length);
  static void writeUnsigned(Context& ctx, char*& out, size_t& count, uint64_t value);
  static void writeSigned(Context& ctx, char*& out, size_t& count, int64_t value);

  static void printImpl(Context& ctx, char* out, size_t count);
  static void flush(Context& ctx, char*& out, size_t& count);
  static Globals& globals();
};

}  // namespace Vantor
