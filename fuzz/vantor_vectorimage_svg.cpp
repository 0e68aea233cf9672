// SVG documents from untrusted bytes: the parser takes them or refuses them, and a vector image that
// loads them is emptied or left as it was.
#include <Vantor/2d/svgdocument.h>
#include <Vantor/2d/vectorimage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Vantor::VectorImage image;
  image.beginPaint(true, 4, 4);
  image.addPoint(Vantor::PaintDevice::Point());
  const bool parsed = Vantor::Detail::SvgDocument::parses(data, size);
  if (image.loadSvg(data, size) != parsed) std::abort();
  if (parsed && (image.w() != 0 || image.h() != 0)) std::abort();
  if (!parsed && image.w() != 4) std::abort();
  return 0;
}
