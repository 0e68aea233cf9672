#pragma once

#include "svggradient.h"
#include "svgshape.h"

#include <cstddef>
#include <vector>

namespace Vantor::Detail {

// An SVG document read by the engine's own reader: its size in pixels (96 dots per inch) and its
// painted shapes in drawing order, each with its paint and its transforms applied. Text, images,
// use, clipping, masks, markers, filters and style sheets are not drawn; unknown elements and
// attributes are passed over, as viewers do.
class SvgDocument {
 public:
  // Throws std::system_error when the bytes are no well-formed XML (an XmlErrc) or the root
  // element is not svg (SystemErrc::UnableToLoadAsset).
  static SvgDocument parse(const void* data, std::size_t size);
  // Whether parse accepts the bytes.
  static bool parses(const void* data, std::size_t size);

  // 0 when the document gives neither a size nor a viewBox.
  float width() const { return w; }
  float height() const { return h; }
  const std::vector<SvgShape>& shapes() const { return shapeList; }
  const std::vector<SvgGradient>& gradients() const { return gradientList; }

 private:
  float w = 0, h = 0;
  std::vector<SvgShape> shapeList;
  std::vector<SvgGradient> gradientList;

  friend class SvgDocumentBuilder;
};

}  // namespace Vantor::Detail
