#include "svgdocument.h"

#include <gio/gio.h>
#include <librsvg/rsvg.h>

namespace Vantor::Detail {

bool SvgDocument::parses(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return false;
  RsvgHandle* handle = rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE);
  if (handle == nullptr) return false;
  rsvg_handle_set_dpi(handle, 96.0);
  GInputStream* stream = g_memory_input_stream_new_from_data(data, gssize(size), nullptr);
  GError* error        = nullptr;
  const gboolean ok    = rsvg_handle_read_stream_sync(handle, stream, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(stream);
  g_object_unref(handle);
  return ok == TRUE;
}

}  // namespace Vantor::Detail
