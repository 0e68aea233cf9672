// Parses kit-built collections for the DLS tests and releases them afterwards.
#pragma once

#include <sonvek/dls.h>
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/testheap.h>

#include <memory>

struct DlsDeleter {
  void operator()(DmDls* dls) const { DmDls_release(dls); }
};
using DlsPtr = std::unique_ptr<DmDls, DlsDeleter>;

// The collection and the parse result; the collection is kept (half read) on failure as well.
struct ParsedDls {
  DlsPtr dls;
  DmResult result;
};

inline ParsedDls parseDls(const sonvek_kit::Bytes& file) {
  DmDls* dls = nullptr;
  if (DmDls_create(&dls) != DmResult_SUCCESS) return {nullptr, DmResult_MEMORY_EXHAUSTED};
  DmResult result = DmDls_parse(dls, sonvek_kit::dmBuffer(file.data(), file.size()), file.size());
  return {DlsPtr(dls), result};
}
