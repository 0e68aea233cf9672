#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// A text built once from its arguments: integers in decimal, floating-point numbers as "%f", texts
// as they are. Short texts stay in the object; the last byte of the inline buffer is 0 then. A text
// of N - 1 characters or more moves to a heap buffer of exactly its size, the last byte becomes '*'
// and the first bytes hold the heap pointer.
template <size_t N = 64>
class string_frm {
  static_assert(N > sizeof(char*) + 1, "the inline buffer must hold the heap pointer and the flag");

 public:
  string_frm() { clearInline(); }

  template <class... Args>
  explicit string_frm(const Args&... args) {
    clearInline();
    Builder b{*this, {}};
    (b.put(args), ...);
    b.finish();
  }

  string_frm(const string_frm& other) { assign(other.view()); }
  string_frm& operator=(const string_frm& other) {
    if (this != &other) {
      const std::string keep(other.view());
      release();
      assign(keep);
    }
    return *this;
  }
  ~string_frm() { release(); }

  bool isHeap() const { return buf[N - 1] == '*'; }
  const char* c_str() const { return isHeap() ? heap() : buf; }
  std::string_view view() const { return std::string_view(c_str(), len); }
  operator std::string_view() const { return view(); }
  size_t size() const { return len; }
  bool empty() const { return len == 0; }

  bool operator==(std::string_view s) const { return view() == s; }

  // The byte that tells inline text (0) from heap text ('*').
  char flag() const { return buf[N - 1]; }

 private:
  static constexpr size_t inlineMax = N - 2;  // characters that stay inline, the NUL after them

  struct Builder {
    string_frm& out;
    std::string spill;  // the text once it no longer fits inline
    size_t at   = 0;
    bool inHeap = false;

    void text(const char* s, size_t n) {
      // An empty view may carry no pointer at all, which memcpy must not be handed.
      if (n == 0) return;
      if (!inHeap && at + n <= inlineMax) {
        std::memcpy(out.buf + at, s, n);
        at += n;
        return;
      }
      if (!inHeap) {
        // Room for a few more pieces, so the spill grows once rather than with every argument.
        spill.reserve(2 * (at + n) + N);
        spill.assign(out.buf, at);
        inHeap = true;
      }
      spill.append(s, n);
    }

    template <class T>
    void put(const T& v) {
      if constexpr (std::is_same_v<T, bool>) {
        number("%d", int(v));
      } else if constexpr (std::is_same_v<T, char>) {
        text(&v, 1);
      } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        number("%lld", static_cast<long long>(v));
      } else if constexpr (std::is_integral_v<T>) {
        number("%llu", static_cast<unsigned long long>(v));
      } else if constexpr (std::is_floating_point_v<T>) {
        number("%f", static_cast<double>(v));
      } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        const std::string_view s(v);
        text(s.data(), s.size());
      } else if constexpr (std::is_convertible_v<const T&, const char*>) {
        const char* s = v;
        if (s != nullptr) text(s, std::strlen(s));
      } else {
        static_assert(sizeof(T) == 0, "string_frm takes numbers and texts");
      }
    }

    template <class V>
    void number(const char* fmt, V v) {
      char tmp[32];
      const int n = std::snprintf(tmp, sizeof(tmp), fmt, v);
      if (n < 0) return;
      if (size_t(n) < sizeof(tmp)) {
        text(tmp, size_t(n));
        return;
      }
      // Large floating-point values print hundreds of digits.
      std::string big(size_t(n), '\0');
      std::snprintf(big.data(), big.size() + 1, fmt, v);
      text(big.data(), big.size());
    }

    void finish() {
      if (!inHeap) {
        out.buf[at] = '\0';
        out.len     = at;
      } else {
        out.moveToHeap(spill);
      }
    }
  };

  void clearInline() {
    std::memset(buf, 0, N);
    len = 0;
  }
  void assign(std::string_view s) {
    clearInline();
    if (s.size() <= inlineMax) {
      std::memcpy(buf, s.data(), s.size());
      buf[s.size()] = '\0';
      len           = s.size();
    } else {
      moveToHeap(s);
    }
  }
  void moveToHeap(std::string_view s) {
    char* h = new char[s.size() + 1];
    std::memcpy(h, s.data(), s.size());
    h[s.size()] = '\0';
    std::memcpy(buf, &h, sizeof(h));
    buf[N - 1] = '*';
    len        = s.size();
  }
  char* heap() const {
    char* h = nullptr;
    std::memcpy(&h, buf, sizeof(h));
    return h;
  }
  void release() {
    if (isHeap()) delete[] heap();
    clearInline();
  }

  char buf[N];
  size_t len = 0;
};
