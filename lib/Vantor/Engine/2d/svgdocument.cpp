/*
 * Each call runs a new builder over the bytes; parses does the whole parse too and throws its
 * result away.
 */
#include "svgdocument.h"

#include "svgdocumentbuilder.h"

#include <exception>

namespace Vantor::Detail {

SvgDocument SvgDocument::parse(const void* data, std::size_t size) {
  SvgDocumentBuilder builder(data, size);
  return builder.build();
}

bool SvgDocument::parses(const void* data, std::size_t size) {
  try {
    parse(data, size);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Vantor::Detail
