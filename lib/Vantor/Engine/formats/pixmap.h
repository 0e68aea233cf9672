#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Vantor {

class IDevice;
class ODevice;

// A CPU-side image: one block of pixel bytes in one format, with its mip levels stored one after
// another, largest first. Empty pixmaps share one static record, so they cost no allocation.
class VANTOR_API Pixmap {
 public:
  Pixmap();
  Pixmap(uint32_t w, uint32_t h, TextureFormat frm);
  Pixmap(const Pixmap& other);
  Pixmap(Pixmap&& other) noexcept;
  Pixmap(const Pixmap& src, TextureFormat conv);
  explicit Pixmap(const char* path);
  explicit Pixmap(std::string_view path);
  explicit Pixmap(const char16_t* path);
  explicit Pixmap(std::u16string_view path);
  explicit Pixmap(IDevice& input);
  ~Pixmap();

  Pixmap& operator=(const Pixmap& other);
  Pixmap& operator=(Pixmap&& other) noexcept;

  uint32_t w() const;
  uint32_t h() const;
  TextureFormat format() const;
  uint32_t mipCount() const;
  size_t dataSize() const;
  uint32_t bpp() const;
  bool isEmpty() const;
  const void* data() const;
  void* data();

  void save(ODevice& output, const char* ext = nullptr) const;
  void save(const char* path, const char* ext = nullptr) const;

  static size_t bppForFormat(TextureFormat frm);
  static size_t blockSizeForFormat(TextureFormat frm);
  static uint8_t componentCount(TextureFormat frm);
  static Size blockCount(TextureFormat frm, uint32_t w, uint32_t h);

 private:
  struct Impl;
  struct Deleter {
    void operator()(Impl* p) const noexcept;
  };

  static Impl* decode(IDevice& input);
  const Impl& record() const;

  std::unique_ptr<Impl, Deleter> impl;
};

}  // namespace Vantor
