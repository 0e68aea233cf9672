#pragma once

#include "svgdocument.h"
#include "svgstyle.h"
#include "xmlreader.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vantor::Detail {

// Walks the XML events of one document and collects its shapes and gradients; the inherited
// state of every open element lives in a list of frames, so nesting costs no call depth.
class SvgDocumentBuilder {
 public:
  SvgDocumentBuilder(const void* data, std::size_t size);
  SvgDocument build();

 private:
  enum class Mode : std::uint8_t {
    Draw,      // shapes here are painted
    Defs,      // shapes here are only referenced; gradients are collected
    Gradient,  // inside a gradient: its stops
    Skip,      // nothing inside matters
  };

  struct Frame {
    SvgStyle style;
    SvgMatrix matrix;  // from this element's coordinates to the document's
    Mode mode = Mode::Draw;
  };

  struct PendingPaint {
    std::size_t shape;
    bool stroke;
    std::shared_ptr<const std::string> id;
  };

  void startRoot();
  void startElement();
  void readStyle(Frame& f, const Frame& parent);
  void addShape(std::string_view element, const Frame& f);
  void startGradient(std::string_view element);
  void addStop(const Frame& parent);
  void resolvePaints();

  XmlReader xml;
  std::size_t inputSize;
  SvgDocument doc;
  SvgViewport viewport;
  std::vector<Frame> frames;
  std::vector<PendingPaint> pending;
  std::unordered_map<std::string, int> gradientIds;
  std::vector<std::string> gradientLinks;  // href of each gradient, for its stops
};

}  // namespace Vantor::Detail
