// SVG documents from untrusted bytes: the reader takes them or refuses them, a vector image that
// loads them is emptied or left as it was, and a document it takes is consistent and stays in
// proportion to its bytes.
#include <Vantor/2d/svgdocument.h>
#include <Vantor/2d/vectorimage.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace {

using namespace Vantor::Detail;

void checkPaint(const SvgPaint& p, const SvgDocument& doc) {
  if (p.kind == SvgPaint::Kind::CurrentColor) std::abort();
  if (p.kind == SvgPaint::Kind::Gradient &&
      (p.gradient < 0 || std::size_t(p.gradient) >= doc.gradients().size()))
    std::abort();
}

void checkFraction(float v) {
  if (!(v >= 0 && v <= 1)) std::abort();
}

void checkDocument(const SvgDocument& doc, std::size_t size) {
  if (!(doc.width() >= 0) || !(doc.height() >= 0)) std::abort();
  std::size_t points = 0;
  for (const SvgShape& s : doc.shapes()) {
    if (s.paths.empty()) std::abort();
    if (s.fill.kind == SvgPaint::Kind::None && s.stroke.kind == SvgPaint::Kind::None) std::abort();
    checkPaint(s.fill, doc);
    checkPaint(s.stroke, doc);
    checkFraction(s.fillOpacity);
    checkFraction(s.strokeOpacity);
    checkFraction(s.opacity);
    for (const SvgSubpath& p : s.paths) {
      if (p.points.empty() || (p.points.size() - 1) % 3 != 0) std::abort();
      points += p.points.size();
    }
  }
  // No construct turns a byte into more than a few points.
  if (points > 4 * size + 64) std::abort();
  for (const SvgGradient& g : doc.gradients()) {
    float last = 0;
    for (const SvgGradientStop& st : g.stops) {
      checkFraction(st.offset);
      if (st.offset < last) std::abort();
      last = st.offset;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Vantor::VectorImage image;
  image.beginPaint(true, 4, 4);
  image.addPoint(Vantor::PaintDevice::Point());
  const bool parsed = SvgDocument::parses(data, size);
  if (image.loadSvg(data, size) != parsed) std::abort();
  if (parsed && (image.w() != 0 || image.h() != 0)) std::abort();
  if (!parsed && image.w() != 4) std::abort();
  bool modelled = false;
  try {
    checkDocument(SvgDocument::parse(data, size), size);
    modelled = true;
  } catch (const std::system_error&) {
  }
  if (modelled != parsed) std::abort();
  return 0;
}
