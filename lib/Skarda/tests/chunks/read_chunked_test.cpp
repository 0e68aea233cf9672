/*
 * Exercises the loop that walks a chunked stream and the writer that produces such chunks. A frame
 * is a 2-byte type and a 4-byte length followed by the payload. The loop reads the 6 header bytes,
 * calls the handler at the start of the payload and then moves to the declared end, logging a
 * difference between that end and where the handler stopped. It ends when a handler returns true
 * or the stream runs out. A handler with a third parameter can correct the end itself, which the
 * model mesh tests use. Broken lengths and positions must never make the loop run for ever.
 */
#include <skarda/proto.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/log_capture.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {
using skarda::LogLevel;
using skarda::MeshChunkType;
using skarda::ModelMeshChunkType;
using skarda::Read;
using skarda::SoftSkinMeshChunkType;
using skarda::Whence;
using skarda_kit::ByteWriter;
using skarda_kit::chunk;
using skarda_kit::ChunkBuilder;
using skarda_kit::LogCapture;
using Entry = LogCapture::Entry;

// Bytes count up from A0, so a value read from the wrong place shows its offset: A4 is payload
// byte 4. The pattern wraps after 96 bytes; the payloads here are shorter.
std::vector<std::byte> filler(std::size_t n) {
  std::vector<std::byte> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::byte(0xA0 + i);
  return v;
}

// Records the stream position on entry to the handler, which is the start of the payload and not
// of the frame.
struct Call {
  std::uint16_t type;
  std::size_t position;
  friend bool operator==(const Call&, const Call&) = default;
};

TEST(ReadChunked, SingleEndChunkCallsTheHandlerOnceWithoutMessages) {
  LogCapture capture;
  const auto bytes = chunk(0xB060, {});
  auto r           = Read::from(bytes.data(), bytes.size());
  std::vector<Call> calls;
  skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read* in, MeshChunkType type) {
    calls.push_back({std::uint16_t(type), in->tell()});
    return type == MeshChunkType::END;
  });
  EXPECT_EQ(calls, (std::vector<Call>{{0xB060, 6}}));
  EXPECT_TRUE(capture.entries().empty());
}

TEST(ReadChunked, HandlersThatReadTooLittleOrTooMuchAreReportedAndTheNextFrameIsAtTheDeclaredEnd) {
  struct Case {
    std::size_t read;
    std::vector<Entry> expected;
  };
  // The payload has 10 bytes, so reading 4 leaves 6 and reading 12 runs 2 bytes into the next
  // header. Too little is a warning, too much an error, and an exact read logs nothing.
  const Case cases[] = {
      {10, {}},
      {4, {{LogLevel::WARNING, "Mesh", "6 bytes remaining in section b030"}}},
      {0, {{LogLevel::WARNING, "Mesh", "10 bytes remaining in section b030"}}},
      {12, {{LogLevel::ERROR, "Mesh", "2 bytes overflowed in section b030"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    LogCapture capture;
    const auto bytes = ChunkBuilder().add(0xB030, filler(10)).add(0xB060).data();
    auto r           = Read::from(bytes.data(), bytes.size());
    std::vector<Call> calls;
    skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read* in, MeshChunkType type) {
      calls.push_back({std::uint16_t(type), in->tell()});
      // Seeking stands in for reading: only the position counts when the loop compares it with the
      // declared end.
      if (type == MeshChunkType::VERTICES) in->seek(static_cast<ssize_t>(c.read), Whence::CUR);
      return false;
    });
    // The second frame starts at payload start (6) + 10.
    EXPECT_EQ(calls, (std::vector<Call>{{0xB030, 6}, {0xB060, 22}}));
    EXPECT_EQ(capture.entries(), c.expected);
  }
}

TEST(ReadChunked, StopsAtTheEndOfTheStreamWhenNoHandlerAsksToStop) {
  const auto bytes = ChunkBuilder()
                         .add(0xB000, filler(2))
                         .add(0xB010, filler(24))
                         .add(0xB030, {})
                         .add(0xB050, filler(1))
                         .data();
  auto r = Read::from(bytes.data(), bytes.size());
  std::vector<std::uint16_t> types;
  // The handler consumes nothing, so getting past each payload is the work of the loop alone. The
  // empty B030 chunk in the middle must not end it.
  skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read*, MeshChunkType type) {
    types.push_back(std::uint16_t(type));
    return false;
  });
  EXPECT_EQ(types, (std::vector<std::uint16_t>{0xB000, 0xB010, 0xB030, 0xB050}));
  EXPECT_EQ(r->tell(), bytes.size());
}

TEST(ReadChunked, StopsAfterTheChunkWhoseHandlerReturnedTrue) {
  const auto bytes = ChunkBuilder().add(0xB030, filler(4)).add(0xB060, {}).add(0xB030, filler(4)).data();
  auto r           = Read::from(bytes.data(), bytes.size());
  int calls        = 0;
  skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read*, MeshChunkType type) {
    ++calls;
    return type == MeshChunkType::END;
  });
  EXPECT_EQ(calls, 2);
  // The first frame covers 0 to 10 and the end chunk 10 to 16. The third chunk stays unread, so a
  // caller can go on with whatever follows the sequence.
  EXPECT_EQ(r->tell(), 16u);  // right after the end chunk
}

TEST(ReadChunked, DeclaredEndBeyondTheStreamReadsOnFromWhereTheHandlerStopped) {
  LogCapture capture;
  // The first frame claims 100 bytes but holds only a complete end chunk.
  const auto bytes = chunk(0xB030, chunk(0xB060, {}), 100);
  auto r           = Read::from(bytes.data(), bytes.size());
  std::vector<Call> calls;
  skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read* in, MeshChunkType type) {
    calls.push_back({std::uint16_t(type), in->tell()});
    return false;
  });
  // The declared end is 6 + 100 = 106 in a stream of 12 bytes. The loop therefore stays at 6,
  // where the handler left it, and reads the inner header there, which puts the second call at 12.
  EXPECT_EQ(calls, (std::vector<Call>{{0xB030, 6}, {0xB060, 12}}));
  EXPECT_EQ(r->tell(), bytes.size());
  EXPECT_TRUE(capture.contains(LogLevel::WARNING, "Mesh", "100 bytes remaining in section b030"));
}

TEST(ReadChunked, HandlerExceptionsPassThroughAndAnEmptyHandlerIsABadCall) {
  const auto bytes = chunk(0xB030, filler(4));
  auto r           = Read::from(bytes.data(), bytes.size());
  EXPECT_THROW(
      skarda::proto::read_chunked<MeshChunkType>(
          r.get(), "Mesh", [](Read*, MeshChunkType) -> bool { throw std::runtime_error("bad payload"); }),
      std::runtime_error);
  // The exception left the stream at 6, behind the header. Going back gives the loop a complete
  // frame for the second call, where {} makes an empty std::function that throws when called.
  r->seek(0, Whence::BEG);
  EXPECT_THROW(skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", {}), std::bad_function_call);
}

TEST(ReadChunked, TrailingBytesTooShortForAFrameEndTheLoop) {
  LogCapture capture;
  const auto bytes = ChunkBuilder().add(0xB030, filler(2)).add_raw(filler(3)).data();
  auto r           = Read::from(bytes.data(), bytes.size());
  std::vector<std::uint16_t> types;
  skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read*, MeshChunkType type) {
    types.push_back(std::uint16_t(type));
    return false;
  });
  ASSERT_EQ(types.size(), 2u);
  // The three stray bytes are A0 A1 A2, and the first two, low byte first, make the type. A
  // handler must therefore cope with values that are not enumerators of its chunk type.
  EXPECT_EQ(types[1], 0xA1A0);  // the partial frame reaches the handler like any other
  EXPECT_EQ(r->tell(), bytes.size());
}

TEST(ReadChunked, HandlerSeekingBackBeforeItsFrameCannotLoopForever) {
  LogCapture capture;
  // The seek to the declared end is refused (beyond the stream), and the handler went back to the
  // start: reading on from there would read the same frame for ever.
  const auto bytes = ChunkBuilder().add(0xB030, filler(4)).add(0xB040, filler(4), 1000).data();
  auto r           = Read::from(bytes.data(), bytes.size());
  int calls        = 0;
  skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read* in, MeshChunkType type) {
    ++calls;
    if (type == MeshChunkType::FEATURES) in->seek(0, Whence::BEG);
    return false;
  });
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(capture.contains(LogLevel::ERROR, "Mesh", "section b040 at 10 left the stream at 0; stopping"));
}

TEST(ReadChunkedModelMesh, SoftSkinsReadPastAWrongDeclaredLengthWithoutMessages) {
  LogCapture capture;
  // Each soft-skin mesh is a chunk sequence of its own, ended by its end chunk.
  const auto mesh =
      ChunkBuilder().add(SoftSkinMeshChunkType::HEADER, filler(4)).add(SoftSkinMeshChunkType::END).data();
  // The handler reads 38 bytes: 4 for the checksum, 2 for the count and 16 for each of the two
  // meshes. None of these declared lengths matches, so they cover an empty, a short and an
  // overlong claim.
  for (std::uint32_t declared : {0u, 3u, 500u}) {
    SCOPED_TRACE(declared);
    capture.clear();
    const auto bytes =
        ChunkBuilder()
            .add(ModelMeshChunkType::HEADER, filler(2))
            .add(ModelMeshChunkType::SOFTSKINS, skarda_kit::softskins_payload(7, {mesh, mesh}), declared)
            .add(ModelMeshChunkType::END)
            .data();
    auto r = Read::from(bytes.data(), bytes.size());
    std::vector<std::uint16_t> types;
    std::uint32_t checksum = 0;
    skarda::proto::read_chunked<ModelMeshChunkType>(
        r.get(), "ModelMesh", [&](Read* in, ModelMeshChunkType type, std::size_t& end) {
          types.push_back(std::uint16_t(type));
          if (type == ModelMeshChunkType::HEADER) in->read_ushort();
          if (type == ModelMeshChunkType::SOFTSKINS) {
            checksum              = in->read_uint();
            const unsigned meshes = in->read_ushort();
            for (unsigned i = 0; i < meshes; ++i) {
              // The inner loop shares the stream with the outer one. It must stop at the end chunk
              // of its mesh, or it would run on into the next mesh and then into the frames of the
              // model mesh.
              skarda::proto::read_chunked<SoftSkinMeshChunkType>(in, "SoftSkinMesh",
                                                                 [&](Read* m, SoftSkinMeshChunkType t) {
                                                                   types.push_back(std::uint16_t(t));
                                                                   // The header payload has to be read in full, or the
                                                                   // inner loop would log the 4 remaining bytes.
                                                                   if (t == SoftSkinMeshChunkType::HEADER)
                                                                     m->read_uint();
                                                                   return t == SoftSkinMeshChunkType::END;
                                                                 });
            }
            // Replaces the declared end with the real one. The loop then finds no difference to
            // report and looks for the next frame right here, whatever the length field said.
            end = in->tell();
          }
          return type == ModelMeshChunkType::END;
        });
    EXPECT_EQ(types, (std::vector<std::uint16_t>{0xD000, 0xD030, 0xE100, 0xE110, 0xE100, 0xE110, 0xD040}));
    EXPECT_EQ(checksum, 7u);
    EXPECT_EQ(r->tell(), bytes.size());
    EXPECT_TRUE(capture.entries().empty());
  }
}

TEST(ReadChunkedModelMesh, ChecksAgainstAndSeeksToTheEndAsTheHandlerLeftIt) {
  LogCapture capture;
  const auto bytes =
      ChunkBuilder().add(ModelMeshChunkType::HEADER, filler(10)).add(ModelMeshChunkType::END).data();
  auto r = Read::from(bytes.data(), bytes.size());
  std::vector<Call> calls;
  skarda::proto::read_chunked<ModelMeshChunkType>(
      r.get(), "ModelMesh", [&](Read* in, ModelMeshChunkType type, std::size_t& end) {
        calls.push_back({std::uint16_t(type), in->tell()});
        if (type == ModelMeshChunkType::HEADER) {
          // The end arrives as declared, 6 + 10 = 16, and is passed by reference, so a change made
          // here is what the loop uses afterwards.
          EXPECT_EQ(end, 16u);
          end = 10;  // the real payload is 4 bytes; the handler reads 2
          in->read_ushort();
        }
        return type == ModelMeshChunkType::END;
      });
  // The next frame would be at 10, inside the old payload: bytes A4 A5 make its type.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], (Call{0xA5A4, 16}));
  // Measured against the new end: the handler stopped at 8 and the end is 10. Against the declared
  // 16 it would have been 8 bytes.
  EXPECT_TRUE(capture.contains(LogLevel::WARNING, "ModelMesh", "2 bytes remaining in section d000"));
}

TEST(ReadChunkedModelMesh, AnEndAtOrBeforeTheFrameIsNotSoughtAndTheLoopReadsOn) {
  // Frame 2 starts at 8; a handler that sets its end there, or before, would have the loop read
  // frame 2 again for ever. The loop reads on from where the handler stopped instead.
  for (std::size_t bad_end : {std::size_t(0), std::size_t(4), std::size_t(8)}) {
    SCOPED_TRACE(bad_end);
    LogCapture capture;
    const auto bytes = ChunkBuilder()
                           .add(ModelMeshChunkType::HEADER, filler(2))
                           .add(ModelMeshChunkType::NODES, filler(4))
                           .add(ModelMeshChunkType::END)
                           .data();
    auto r = Read::from(bytes.data(), bytes.size());
    std::vector<std::uint16_t> types;
    skarda::proto::read_chunked<ModelMeshChunkType>(r.get(), "ModelMesh",
                                                    [&](Read* in, ModelMeshChunkType type, std::size_t& end) {
                                                      types.push_back(std::uint16_t(type));
                                                      if (type == ModelMeshChunkType::NODES) {
                                                        // The payload of frame 2 starts at 14, so this read
                                                        // ends at 18, exactly where the END frame begins.
                                                        // That is why reading on from here still finds the
                                                        // right chunk.
                                                        in->read_uint();
                                                        end = bad_end;
                                                      }
                                                      return type == ModelMeshChunkType::END;
                                                    });
    EXPECT_EQ(types, (std::vector<std::uint16_t>{0xD000, 0xD020, 0xD040}));
    EXPECT_EQ(capture.texts(LogLevel::ERROR, "ModelMesh"),
              std::vector<std::string>{"section d020 at 8 was given the end " + std::to_string(bad_end) +
                                       "; reading on from 18"});
  }
}

TEST(WriteChunk, PatchesTheLengthAndRoundTripsThroughTheLoop) {
  std::vector<std::byte> out;
  auto w = skarda::Write::to(&out);
  // The payload size is known only once the callback has run, here 4 + 4 = 8 bytes, so the length
  // field has to be filled in afterwards.
  skarda::proto::write_chunk(w.get(), MeshChunkType::VERTICES, [](skarda::Write* p) {
    p->write_uint(3);
    p->write_float(1.5f);
  });
  // A callback that writes nothing still has to give a complete frame with length 0.
  skarda::proto::write_chunk(w.get(), MeshChunkType::MATERIAL, [](skarda::Write*) {});
  skarda::proto::write_chunk(w.get(), MeshChunkType::END, [](skarda::Write* p) { p->write_string("end"); });

  const auto expected = ChunkBuilder()
                            .add(0xB030, ByteWriter().u32(3).f32(1.5f).take())
                            .add(0xB020)
                            .add(0xB060, skarda_kit::to_bytes("end"))
                            .data();
  EXPECT_EQ(out, expected);

  LogCapture capture;
  auto r = Read::from(out.data(), out.size());
  std::vector<std::pair<std::uint16_t, std::vector<std::byte>>> seen;
  skarda::proto::read_chunked<MeshChunkType>(r.get(), "Mesh", [&](Read* in, MeshChunkType type) {
    in->seek(-4, Whence::CUR);  // the length just read, to take the whole payload
    std::vector<std::byte> payload(in->read_uint());
    // The length has been read again, so the stream is back at the start of the payload, and
    // taking that many bytes ends exactly at the declared end. This is why no message is logged.
    // For the empty chunk the size is 0.
    in->read(payload.data(), payload.size());
    seen.emplace_back(std::uint16_t(type), std::move(payload));
    return type == MeshChunkType::END;
  });
  const std::vector<std::pair<std::uint16_t, std::vector<std::byte>>> expected_chunks = {
      {0xB030, ByteWriter().u32(3).f32(1.5f).take()}, {0xB020, {}}, {0xB060, skarda_kit::to_bytes("end")}};
  EXPECT_EQ(seen, expected_chunks);
  EXPECT_TRUE(capture.entries().empty());
}
}  // namespace
