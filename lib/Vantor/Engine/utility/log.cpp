/*
 * Turns log arguments into characters and sends them out line by line. The write overloads reduce
 * each value to text for putChar, which fills the caller's buffer; out is the next free position
 * and count the bytes left, both passed by reference. A newline, a full buffer or the end of the
 * message leads to flush, which prints the line and rewinds both.
 */
#include "log.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace Vantor {

namespace {

// "%f" prints every integer digit: the widest result is a sign, the digits of DBL_MAX, the point
// and six decimals. A smaller buffer cuts large values to a plausible-looking wrong number.
constexpr size_t kFloatBuffer = 1 + (DBL_MAX_10_EXP + 1) + 1 + 6 + 1;

}  // namespace

// Built on first use, so code that logs during static initialisation finds it ready.
Log::Globals& Log::globals() {
  static Globals g;
  return g;
}

void Log::setOutputCallback(std::function<void(Log::Mode, const char*)> fn) {
  auto& g = globals();
  std::function<void(Log::Mode, const char*)> previous;
  {
    std::lock_guard<std::recursive_mutex> guard(g.sync);
    previous = std::move(g.outFn);
    g.outFn  = std::move(fn);
  }
  // The old callback dies outside the lock, so its destructor may log.
}

void Log::putChar(Context& ctx, char*& out, size_t& count, char c) {
  // One byte is kept for the terminator flush writes: of 256 bytes, 255 take text, and the next
  // character starts a new line.
  if (count < 2) flush(ctx, out, count);
  *out++ = c;
  --count;
}

void Log::writeText(Context& ctx, char*& out, size_t& count, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n')
      flush(ctx, out, count);
    else
      putChar(ctx, out, count, text[i]);
  }
}

void Log::writeUnsigned(Context& ctx, char*& out, size_t& count, uint64_t value) {
  // Enough for the largest 64-bit value, 18446744073709551615. Digits come out lowest first, 305
  // as 5, 0, 3, and are printed backwards; the do loop gives zero its one digit.
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) putChar(ctx, out, count, digits[--n]);
}

void Log::writeSigned(Context& ctx, char*& out, size_t& count, int64_t value) {
  if (value < 0) {
    putChar(ctx, out, count, '-');
    // The magnitude in unsigned arithmetic, so the smallest value has one too.
    writeUnsigned(ctx, out, count, 0 - uint64_t(value));
  } else {
    writeUnsigned(ctx, out, count, uint64_t(value));
  }
}

void Log::write(Context& ctx, char*& out, size_t& count, const char* msg) {
  writeText(ctx, out, count, msg, std::strlen(msg));
}

void Log::write(Context& ctx, char*& out, size_t& count, std::string_view msg) {
  writeText(ctx, out, count, msg.data(), msg.size());
}

void Log::write(Context& ctx, char*& out, size_t& count, const std::string& msg) {
  write(ctx, out, count, msg.c_str());
}

void Log::write(Context& ctx, char*& out, size_t& count, char msg) {
  putChar(ctx, out, count, msg);
}
// Prints a number, where plain char prints the character: int8_t(65) gives 65, not A.
void Log::write(Context& ctx, char*& out, size_t& count, int8_t msg) {
  writeSigned(ctx, out, count, msg);
}
void Log::write(Context& ctx, char*& out, size_t& count, uint8_t msg) {
  writeUnsigned(ctx, out, count, msg);
}
void Log::write(Context& ctx, char*& out, size_t& count, int16_t msg) {
  writeSigned(ctx, out, count, msg);
}
void Log::write(Context& ctx, char*& out, size_t& count, uint16_t msg) {
  writeUnsigned(ctx, out, count, msg);
}
void Log::write(Context& ctx, char*& out, size_t& count, const int32_t& msg) {
  writeSigned(ctx, out, count, msg);
}
void Log::write(Context& ctx, char*& out, size_t& count, const uint32_t& msg) {
  writeUnsigned(ctx, out, count, msg);
}
void Log::write(Context& ctx, char*& out, size_t& count, const int64_t& msg) {
  writeSigned(ctx, out, count, msg);
}
void Log::write(Context& ctx, char*& out, size_t& count, const uint64_t& msg) {
  writeUnsigned(ctx, out, count, msg);
}

void Log::write(Context& ctx, char*& out, size_t& count, float msg) {
  write(ctx, out, count, double(msg));
}

void Log::write(Context& ctx, char*& out, size_t& count, double msg) {
  char text[kFloatBuffer];
  const int n = std::snprintf(text, sizeof(text), "%f", msg);
  // snprintf returns the length it wanted to write, so it is capped at what fits; a negative
  // result is an error and prints nothing.
  if (n > 0) writeText(ctx, out, count, text, std::min(size_t(n), sizeof(text) - 1));
}

void Log::write(Context& ctx, char*& out, size_t& count, const void* msg) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto value             = uint64_t(reinterpret_cast<uintptr_t>(msg));
  putChar(ctx, out, count, '0');
  putChar(ctx, out, count, 'x');
  // Sixteen digits whatever the pointer size, leading zeros kept: 0x1f prints as
  // 0x000000000000001f.
  for (int shift = 60; shift >= 0; shift -= 4) putChar(ctx, out, count, kHex[(value >> shift) & 0xF]);
}

void Log::write(Context& ctx, char*& out, size_t& count, std::thread::id msg) {
  writeUnsigned(ctx, out, count, uint64_t(std::hash<std::thread::id>{}(msg)));
}

void Log::printImpl(Context& ctx, char* out, size_t count) {
  flush(ctx, out, count);
}

void Log::flush(Context& ctx, char*& out, size_t& count) {
  // A full count means nothing is pending: an empty message prints nothing, and two newlines in a
  // row give no blank line.
  if (count == kLineBuffer) return;
  auto& g = globals();
  // Held through the callback too, so lines from different threads do not mix; recursive, because
  // a callback that logs locks it again on the same thread.
  std::lock_guard<std::recursive_mutex> guard(g.sync);
  *out         = '\0';
  FILE* stream = (ctx.mode == Error) ? stderr : stdout;
  std::fputs(ctx.buffer, stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  out   = ctx.buffer;
  count = kLineBuffer;
  // Only the cursor was rewound, so the buffer still holds the line; a callback that logs fills a
  // Context of its own.
  if (g.outFn) g.outFn(ctx.mode, ctx.buffer);
}

}  // namespace Vantor
