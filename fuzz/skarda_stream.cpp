// The first byte tells how many of the following bytes are operations; each operation byte (and
// for some an argument byte after it) picks one stream operation over a memory stream of the rest.
#include <skarda/bounding_box.h>
#include <skarda/date.h>
#include <skarda/errors.h>
#include <skarda/stream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

// Replays a fuzzer-chosen sequence of reads, seeks and structure loads on one shared memory
// stream, so each operation starts at the position its predecessor left. A ParserError or
// length_error ends only the current operation; another exception type leaves the function. After
// each operation, failed or not, the position is checked against the stream's length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The clamp keeps the operations inside the input: with six bytes and a first byte of 200, five
  // are operations and the stream is empty.
  const std::size_t op_count = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* ops    = data + 1;
  const auto* bytes          = reinterpret_cast<const std::byte*>(data + 1 + op_count);
  const std::size_t length   = size - 1 - op_count;

  auto r = skarda::Read::from(bytes, length);
  for (std::size_t i = 0; i < op_count; ++i) {
    const std::uint8_t op  = ops[i];
    // The argument is only peeked here; the cases that use it skip it with their own ++i. If such
    // a case throws first, the byte runs next as an operation.
    const std::uint8_t arg = i + 1 < op_count ? ops[i + 1] : 0;
    try {
      switch (op % 20) {
        case 0:
          (void)r->read_char();
          break;
        case 1:
          (void)r->read_byte();
          break;
        case 2:
          (void)r->read_ushort();
          break;
        case 3:
          (void)r->read_int();
          break;
        case 4:
          (void)r->read_uint();
          break;
        case 5:
          (void)r->read_float();
          break;
        case 6:
          (void)r->read_vec2();
          break;
        case 7:
          (void)r->read_vec3();
          break;
        case 8:
          (void)r->read_mat3();
          break;
        case 9:
          (void)r->read_mat4();
          break;
        case 10:
          (void)r->read_line(true);
          break;
        case 11:
          (void)r->read_line(false);
          break;
        case 12: {
          // Lengths around the end and around the refusal limit.
          const std::size_t n =
              (op & 0x80) != 0 ? r->remaining() + skarda::Read::read_string_slack + arg - 128 : arg;
          // A call that returns must deliver exactly n characters, zero included; a shortened
          // string aborts.
          if (r->read_string(n).size() != n) std::abort();
          ++i;
          break;
        }
        case 13:
          // The signed cast lets offsets run from -128 to 127, so 0xFF asks for one byte before
          // the start.
          r->seek(static_cast<std::int8_t>(arg), skarda::Whence::BEG);
          ++i;
          break;
        case 14:
          r->seek(static_cast<std::int8_t>(arg), skarda::Whence::CUR);
          ++i;
          break;
        case 15:
          r->seek(static_cast<std::int8_t>(arg), skarda::Whence::END);
          ++i;
          break;
        case 16: {
          skarda::Date d;
          d.load(r.get());
          break;
        }
        case 17: {
          skarda::AxisAlignedBoundingBox box;
          box.load(r.get());
          break;
        }
        case 18:
        case 19: {
          skarda::OrientedBoundingBox obb;
          obb.load(r.get());
          (void)obb.as_bbox();
          break;
        }
      }
    } catch (const skarda::ParserError&) {
    } catch (const std::length_error&) {
    }
    if (r->tell() > length) std::abort();  // the position never passes the end
  }
  return 0;
}
