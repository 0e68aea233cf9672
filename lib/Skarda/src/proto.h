#pragma once
#include <skarda/chunk_types.h>
#include <skarda/stream.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace skarda::proto {
namespace detail {
/// Reports a handler that stopped short of or read past `end`, then seeks to `end`.
void settle_chunk(Read* r, const char* name, std::uint16_t type, std::size_t end);
/// True when the stream lies past the frame that began at `frame_start`. Otherwise the next frame
/// would be the same one again, so the loop has to stop; that is logged unless the stream is
/// simply at its end.
bool moved_past(Read* r, const char* name, std::uint16_t type, std::size_t frame_start);
/// The model-mesh form's handling of an end the handler moved: an end at or before the frame's
/// start is not sought (it would read the same chunk again); the loop reads on from where the
/// handler stopped.
void settle_moved_chunk(Read* r, const char* name, std::uint16_t type, std::size_t frame_start,
                        std::size_t end);
}  // namespace detail

/// Runs the chunk loop from the current position: reads each frame (u16 type, u32 payload
/// length), hands the stream at the payload's first byte to `handler` and then continues exactly at
/// the payload's declared end, reporting under the logger `name` a handler that read too little
/// (warning) or too much (error). Stops after a chunk for which the handler returned true, or at
/// the end of the stream. The loop throws nothing itself; the handler's exceptions pass through.
template <typename T>
void read_chunked(Read* r, const char* name, const std::function<bool(Read*, T)>& handler) {
  bool done = false;
  do {
    const std::size_t frame_start = r->tell();
    const auto type               = r->read_ushort();
    const std::size_t length      = r->read_uint();
    const std::size_t end         = r->tell() + length;
    done                          = handler(r, static_cast<T>(type));
    detail::settle_chunk(r, name, type, end);
    if (!detail::moved_past(r, name, type, frame_start)) return;
  } while (!done && !r->eof());
}

/// The model-mesh form: the handler also gets the chunk's end position and may move it; the loop
/// checks against and seeks to the end as the handler left it.
template <typename T>
requires std::same_as<T, ModelMeshChunkType>
void read_chunked(Read* r, const char* name, const std::function<bool(Read*, T, std::size_t&)>& handler) {
  bool done = false;
  do {
    const std::size_t frame_start = r->tell();
    const auto type               = r->read_ushort();
    const std::size_t length      = r->read_uint();
    std::size_t end               = r->tell() + length;
    done                          = handler(r, static_cast<T>(type), end);
    detail::settle_moved_chunk(r, name, type, frame_start, end);
    if (!detail::moved_past(r, name, type, frame_start)) return;
  } while (!done && !r->eof());
}

/// Writes one chunk: the type, the payload that `writer` produces, and the payload's length
/// patched in once it is known. The stream is left after the payload.
template <typename T>
void write_chunk(Write* w, T type, const std::function<void(Write*)>& writer) {
  w->write_ushort(static_cast<std::uint16_t>(type));
  const std::size_t length_at = w->tell();
  w->write_uint(0);
  writer(w);
  const std::size_t end = w->tell();
  w->seek(static_cast<ssize_t>(length_at), Whence::BEG);
  w->write_uint(static_cast<std::uint32_t>(end - length_at - 4));
  w->seek(static_cast<ssize_t>(end), Whence::BEG);
}
}  // namespace skarda::proto
