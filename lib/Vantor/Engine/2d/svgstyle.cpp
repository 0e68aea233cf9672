/*
 * Holds the rules by which one named property changes an element's paint state. Presentation
 * attributes can go straight to apply, while a style list is cut into name and value pairs by
 * forEachDeclaration and then reaches the same apply. Calls overwrite earlier ones, so the order
 * of calls decides which source wins. A value that fails to parse leaves its field as it was.
 */
#include "svgstyle.h"

#include "svglength.h"
#include "svgscanner.h"

#include <algorithm>
#include <cmath>

namespace Vantor::Detail {

namespace {

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// An opacity: a number or a percentage, clamped to 0..1.
bool parseOpacity(std::string_view text, float& out) {
  // "50%" gives 0.5 and "1.5" is clamped to 1, but "0.5x" fails on the leftover text. out is
  // written after the last check, so a failure keeps the inherited value.
  SvgScanner in(trim(text));
  float v;
  if (!in.number(v)) return false;
  if (in.consume('%')) v /= 100;
  if (!in.atEnd()) return false;
  out = std::clamp(v, 0.0f, 1.0f);
  return true;
}

void applyPaint(std::string_view value, SvgPaint& paint, std::shared_ptr<const std::string>& ref) {
  std::string_view id;
  const auto p = SvgPaint::parse(value, &id);
  // Paint and reference change together or not at all. A paint that is no gradient also clears the
  // reference, so an inherited gradient id cannot linger behind a plain colour.
  if (!p) return;
  paint = *p;
  ref   = p->kind == SvgPaint::Kind::Gradient ? std::make_shared<const std::string>(id) : nullptr;
}

}  // namespace

float SvgViewport::diagonal() const {
  // The root mean square of the two sides: 300 by 400 gives about 353.6, and a square gives its
  // own side.
  return std::sqrt((w * w + h * h) / 2);
}

bool SvgStyle::apply(std::string_view name, std::string_view value, const SvgViewport& vp) {
  value              = trim(value);
  const bool inherit = value == "inherit";
  if (name == "fill") {
    if (!inherit) applyPaint(value, fill, fillRef);
  } else if (name == "stroke") {
    if (!inherit) applyPaint(value, stroke, strokeRef);
  } else if (name == "color") {
    if (const auto c = SvgPaint::parseColor(value)) color = *c;
  } else if (name == "stroke-width") {
    const auto w = SvgLength::parse(value, vp.diagonal());
    if (w && *w >= 0) strokeWidth = *w;
  } else if (name == "opacity") {
    // Goes to ownOpacity, not opacity, which holds the product with the groups' values and would
    // lose it here.
    parseOpacity(value, ownOpacity);
  } else if (name == "fill-opacity") {
    parseOpacity(value, fillOpacity);
  } else if (name == "stroke-opacity") {
    parseOpacity(value, strokeOpacity);
  } else if (name == "fill-rule") {
    if (value == "nonzero") fillRule = FillRule::NonZero;
    if (value == "evenodd") fillRule = FillRule::EvenOdd;
  } else if (name == "display") {
    // No value sets displayed back to true, so a child whose style is copied from a hidden parent
    // stays hidden.
    if (value == "none") displayed = false;
  } else if (name == "visibility") {
    if (value == "visible") visible = true;
    if (value == "hidden" || value == "collapse") visible = false;
  } else {
    return false;
  }
  // True means the name was known, even if the value was rejected.
  return true;
}

void SvgStyle::applyDeclarations(std::string_view list, const SvgViewport& vp) {
  forEachDeclaration(list, [&](std::string_view name, std::string_view value) { apply(name, value, vp); });
}

void SvgStyle::forEachDeclaration(std::string_view list,
                                  const std::function<void(std::string_view, std::string_view)>& f) {
  while (!list.empty()) {
    const std::size_t semi      = list.find(';');
    // Without a semicolon semi is npos, and substr then takes the whole rest; the next line
    // empties list to end the loop.
    const std::string_view decl = list.substr(0, semi);
    list                        = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
    const std::size_t colon     = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = trim(decl.substr(colon + 1));
    // "red !important" is cut to "red " here, which is why the value is trimmed a second time
    // below.
    if (const std::size_t bang = value.find('!'); bang != std::string_view::npos)
      value = value.substr(0, bang);
    f(trim(decl.substr(0, colon)), trim(value));
  }
}

}  // namespace Vantor::Detail
