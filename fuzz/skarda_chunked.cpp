// Runs both forms of the chunk loop over the front of the input. The handler's behaviour comes
// from the back of the input: how many payload bytes to read, whether to stop, and in the
// model-mesh form where to move the chunk's end. Whatever the handlers do, each loop must end,
// with no more calls than the stream has bytes plus one (every frame lies past the one before).
#include <skarda/logger.h>
#include <skarda/proto.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
void read_payload(skarda::Read* r, FuzzedDataProvider& fdp) {
  std::uint8_t sink[255];
  r->read(sink, fdp.ConsumeIntegral<std::uint8_t>());
}

void move_end(skarda::Read* r, FuzzedDataProvider& fdp, std::size_t& end) {
  const std::uint8_t how = fdp.ConsumeIntegral<std::uint8_t>();
  switch (how % 4) {
    case 0:
      break;
    case 1:
      end = r->tell();
      break;
    case 2:
      end -= how >> 2;  // may fall before the frame, or wrap below zero
      break;
    case 3:
      end = how >> 2;
      break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});
  FuzzedDataProvider fdp(data, size);
  const std::vector<std::byte> stream = fdp.ConsumeBytes<std::byte>(fdp.ConsumeIntegral<std::uint16_t>());
  const std::size_t call_limit        = stream.size() + 1;

  {
    auto r            = skarda::Read::from(stream.data(), stream.size());
    std::size_t calls = 0;
    skarda::proto::read_chunked<skarda::MeshChunkType>(r.get(), "Mesh",
                                                       [&](skarda::Read* in, skarda::MeshChunkType) {
                                                         if (++calls > call_limit) std::abort();
                                                         read_payload(in, fdp);
                                                         return fdp.ConsumeBool();
                                                       });
  }
  {
    auto r            = skarda::Read::from(stream.data(), stream.size());
    std::size_t calls = 0;
    skarda::proto::read_chunked<skarda::ModelMeshChunkType>(
        r.get(), "ModelMesh", [&](skarda::Read* in, skarda::ModelMeshChunkType, std::size_t& end) {
          if (++calls > call_limit) std::abort();
          read_payload(in, fdp);
          move_end(in, fdp, end);
          return fdp.ConsumeBool();
        });
  }
  return 0;
}
