/*
 * Fixes the vocabulary that the engine and its graphics backends share: format names, enumerator
 * values, default device limits, sampler and blend presets, attachment descriptors and binding
 * comparison. Most tests walk a table of rows and compare plain values, so no device is needed.
 * The last ones use the kit's fakes to check what a backend gets from the base classes when it
 * leaves optional calls alone. A failure in the value tables means that a number other code may
 * depend on has changed.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/renderstate.h>

#include <vantor_kit/gpufakes.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Vantor;

namespace {

TEST(FormatName, EveryFormatHasItsNameAndOthersAreUnknown) {
  // The position in the array is the numeric value of the format, from Undefined at 0 to RGBA16F
  // at 25. A new format needs its name at the same position, as the loop runs up to Last and would
  // otherwise read past the array.
  const char* expected[] = {
      "Undefined", "R8",        "RG8",      "RGB8",    "RGBA8", "R16",   "RG16",        "RGB16",   "RGBA16",
      "R32F",      "RG32F",     "RGB32F",   "RGBA32F", "R32U",  "RG32U", "RGB32U",      "RGBA32U", "Depth16",
      "Depth24x8", "Depth24S8", "Depth32F", "DXT1",    "DXT3",  "DXT5",  "R11G11B10UF", "RGBA16F"};
  for (uint32_t i = 0; i < uint32_t(TextureFormat::Last); ++i)
    EXPECT_STREQ(formatName(TextureFormat(i)), expected[i]) << i;
  EXPECT_STREQ(formatName(TextureFormat::Last), "Unknown");
  // 200 fits the one-byte enumeration but lies beyond Last, so the lookup must check its range
  // before it uses the value.
  EXPECT_STREQ(formatName(TextureFormat(200)), "Unknown");
}

TEST(BackendVocabulary, EnumeratorValuesAndLimits) {
  // Constants and enumerators are widened to 64 bits so that one table can hold them all.
  struct Row {
    const char* name;
    uint64_t actual, expected;
  } rows[] = {
      {"MaxFramebufferAttachments", MaxFramebufferAttachments, 9},
      {"MaxBindings", MaxBindings, 32},
      {"MaxBarriers", MaxBarriers, 64},
      {"MaxCmdChunks", MaxCmdChunks, 64},
      {"SyncStage::Transfer", SyncStage::Transfer, 3},
      {"SyncStage::Graphics", SyncStage::Graphics, 240},
      {"SyncStage::AllRead", SyncStage::AllRead, 1305},
      {"SyncStage::RtAsWrite", SyncStage::RtAsWrite, 2048},
      {"MemUsage::Indirect", uint64_t(MemUsage::Indirect), 256},
      {"MemUsage::AsStorage", uint64_t(MemUsage::AsStorage), 128},
      {"BufferHeap::Readback", uint64_t(BufferHeap::Readback), 2},
      {"DeviceType::Discrete", uint64_t(DeviceType::Discrete), 4},
      {"Decl::count", Decl::count, 13},
      {"ResourceLayout::DepthReadOnly", uint64_t(ResourceLayout::DepthReadOnly), 6},
      {"S_Draw", S_Draw, 5},
      {"S_Count", S_Count, 6},
      {"I_All", I_All, 0xFFFFFFFF},
      {"SyncHint::NoPendingReads", Detail::SyncHint::NoPendingReads, 1},
      {"AccessOp::Readonly", uint64_t(AccessOp::Readonly), 3},
      {"ClampMode::Repeat", uint64_t(ClampMode::Repeat), 3},
      {"BlendMode::SrcAlphaSaturate", uint64_t(RenderState::BlendMode::SrcAlphaSaturate), 10},
      {"ZTestMode::Equal", uint64_t(RenderState::ZTestMode::Equal), 7},
      {"RtInstanceFlags::CullFlip", uint64_t(RtInstanceFlags::CullFlip), 4},
  };
  // The stage values are bit masks: 240 is 16 + 32 + 64 + 128, and AllRead is 1024 + 256 + 16 + 8
  // + 1 = 1305. Moving one stage bit therefore changes the combined masks too.
  for (auto& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
  EXPECT_EQ(sizeof(TextureFormat), 1u);
  EXPECT_EQ(sizeof(SyncStage), 4u);
}

TEST(Props, DefaultsAreTheLeastABackendReports) {
  // A fresh object must already hold usable limits, since a backend may fill in just some of them.
  // The largest index is 2^24 - 1 = 16777215 and the storage range is 2^28 bytes.
  AbstractGraphicsApi::Props p;
  EXPECT_EQ(p.name[0], '\0');
  EXPECT_EQ(p.type, DeviceType::Unknown);
  EXPECT_EQ(p.vbo.maxAttribs, 16u);
  EXPECT_EQ(p.vbo.maxStride, 2047u);
  EXPECT_EQ(p.ibo.maxValue, 16777215u);
  EXPECT_EQ(p.ssbo.offsetAlign, 256u);
  EXPECT_EQ(p.ssbo.maxRange, 268435456u);
  EXPECT_EQ(p.ubo.maxRange, 16384u);
  EXPECT_EQ(p.push.maxRange, 128u);
  EXPECT_EQ(p.render.maxViewportSize, Size(4096, 4096));
  EXPECT_EQ(p.compute.maxGroupSize.z, 64);
  EXPECT_EQ(p.tex2d.maxSize, 4096u);
  EXPECT_EQ(p.tex3d.maxSize, 2048u);
  EXPECT_EQ(p.descriptors.maxSamplers, 2048u);
  EXPECT_EQ(p.meshlets.maxGroups.x, 65535);
  EXPECT_FALSE(p.anisotropy);
  EXPECT_EQ(p.maxAnisotropy, 1.0f);
  // Combining the five masks with OR tests them all at once: the result is 0 only if no format is
  // marked as supported in any of them.
  EXPECT_EQ(p.smpFormat | p.attFormat | p.dattFormat | p.storFormat | p.atomFormat, 0u);
}

TEST(Props, FormatTestsReadTheFormatsBitModulo64) {
  using Setter = void (AbstractGraphicsApi::Props::*)(uint64_t);
  using Tester = bool (AbstractGraphicsApi::Props::*)(TextureFormat) const;
  // Each setter is paired with the test that must read the same mask, so a pair that is crossed
  // over in the implementation fails here.
  struct Row {
    Setter set;
    Tester test;
  } rows[] = {
      {&AbstractGraphicsApi::Props::setSamplerFormats, &AbstractGraphicsApi::Props::hasSamplerFormat},
      {&AbstractGraphicsApi::Props::setAttachFormats, &AbstractGraphicsApi::Props::hasAttachFormat},
      {&AbstractGraphicsApi::Props::setDepthFormats, &AbstractGraphicsApi::Props::hasDepthFormat},
      {&AbstractGraphicsApi::Props::setStorageFormats, &AbstractGraphicsApi::Props::hasStorageFormat},
      {&AbstractGraphicsApi::Props::setAtomicFormats, &AbstractGraphicsApi::Props::hasAtomicFormat},
  };
  for (auto& r : rows) {
    // A new object per row keeps a mask set by an earlier row from hiding a mistake.
    AbstractGraphicsApi::Props p;
    (p.*r.set)(uint64_t(1) << 19);
    EXPECT_TRUE((p.*r.test)(TextureFormat::Depth24S8));
    EXPECT_FALSE((p.*r.test)(TextureFormat::Depth24x8));
    // Formats are looked up as bits of a 64-bit mask. Depth24S8 is 19, and 19 + 64 = 83 wraps to
    // the same bit, so a value outside the enumeration can still answer true.
    EXPECT_TRUE((p.*r.test)(TextureFormat(19 + 64)));
  }
}

TEST(Sampler, DefaultsAndPresets) {
  // The default sampler equals the anisotropic preset in these fields. The trilinear preset
  // differs from it just by having anisotropy off, and the bilinear one also picks the nearest mip
  // level.
  struct Row {
    const char* name;
    Sampler s;
    Filter min, mag, mip;
    bool aniso;
  } rows[] = {
      {"default", Sampler(), Filter::Linear, Filter::Linear, Filter::Linear, true},
      {"anisotrophy", Sampler::anisotrophy(), Filter::Linear, Filter::Linear, Filter::Linear, true},
      {"bilinear", Sampler::bilinear(), Filter::Linear, Filter::Linear, Filter::Nearest, false},
      {"trillinear", Sampler::trillinear(), Filter::Linear, Filter::Linear, Filter::Linear, false},
      {"nearest", Sampler::nearest(), Filter::Nearest, Filter::Nearest, Filter::Nearest, false},
  };
  for (auto& r : rows) {
    EXPECT_EQ(r.s.minFilter, r.min) << r.name;
    EXPECT_EQ(r.s.magFilter, r.mag) << r.name;
    EXPECT_EQ(r.s.mipFilter, r.mip) << r.name;
    EXPECT_EQ(r.s.anisotropic, r.aniso) << r.name;
    EXPECT_EQ(r.s.uClamp, ClampMode::Repeat) << r.name;
    EXPECT_EQ(r.s.vClamp, ClampMode::Repeat) << r.name;
    EXPECT_EQ(r.s.wClamp, ClampMode::Repeat) << r.name;
  }
  // The one clamp argument must reach all three axes, and leaving it out must still give Repeat.
  const Sampler edge = Sampler::nearest(ClampMode::ClampToEdge);
  EXPECT_EQ(edge.uClamp, ClampMode::ClampToEdge);
  EXPECT_EQ(edge.vClamp, ClampMode::ClampToEdge);
  EXPECT_EQ(edge.wClamp, ClampMode::ClampToEdge);
  EXPECT_EQ(edge.minFilter, Filter::Nearest);
  EXPECT_EQ(Sampler::nearest().uClamp, ClampMode::Repeat);
  EXPECT_EQ(Sampler::bilinear(ClampMode::MirroredRepeat).mipFilter, Filter::Nearest);
  EXPECT_NE(Sampler::bilinear(), Sampler::trillinear());
}

TEST(RenderState, DefaultsAndWhenBlendingIsOn) {
  RenderState st;
  EXPECT_FALSE(st.hasBlend());
  EXPECT_FALSE(st.hasDepthTest());
  EXPECT_EQ(st.cullFaceMode(), RenderState::CullMode::Back);
  EXPECT_TRUE(st.isZWriteEnabled());
  EXPECT_FALSE(st.isRasterDiscardEnabled());

  using B = RenderState::BlendMode;
  using O = RenderState::BlendOp;
  // With factors One and Zero, Add and Subtract both yield the source unchanged, so blending
  // counts as off. ReverseSubtract would negate the source, and Min and Max still compare it with
  // the target, so these stay on although the factors are the same.
  struct Row {
    B src, dst;
    O op;
    bool blend;
  } rows[] = {
      {B::One, B::Zero, O::Add, false},
      {B::One, B::Zero, O::Subtract, false},
      {B::One, B::Zero, O::ReverseSubtract, true},
      {B::One, B::Zero, O::Min, true},
      {B::One, B::Zero, O::Max, true},
      {B::SrcAlpha, B::Zero, O::Add, true},
      {B::One, B::OneMinusSrcAlpha, O::Add, true},
  };
  for (auto& r : rows) {
    RenderState s;
    s.setBlendSource(r.src);
    s.setBlendDest(r.dst);
    s.setBlendOp(r.op);
    EXPECT_EQ(s.hasBlend(), r.blend) << int(r.src) << " " << int(r.dst) << " " << int(r.op);
  }
  // Depth testing has no switch of its own: choosing a compare mode turns it on, while depth
  // writes are set apart from it.
  st.setZTestMode(RenderState::ZTestMode::Less);
  st.setZWriteEnabled(false);
  EXPECT_TRUE(st.hasDepthTest());
  EXPECT_FALSE(st.isZWriteEnabled());
}

TEST(AttachmentDesc, ConstructorsPickLoadAndStore) {
  // Made-up addresses, not objects. The constructors may store them but must not read through the
  // references.
  auto* a = reinterpret_cast<Attachment*>(uintptr_t(16));
  auto* z = reinterpret_cast<ZBuffer*>(uintptr_t(32));
  // A preserve or discard tag in the load place selects that operation, while a colour or a depth
  // value there means clear. Readonly applies to both load and store.
  struct Row {
    AttachmentDesc d;
    AccessOp load, store;
  } rows[] = {
      {AttachmentDesc(*a, Discard, Preserve), AccessOp::Discard, AccessOp::Preserve},
      {AttachmentDesc(*a, Preserve, Discard), AccessOp::Preserve, AccessOp::Discard},
      {AttachmentDesc(*a, Vec4(1, 0, 0, 1), Preserve), AccessOp::Clear, AccessOp::Preserve},
      {AttachmentDesc(*a, Color(0, 1, 0, 1), Discard), AccessOp::Clear, AccessOp::Discard},
      {AttachmentDesc(*z, Preserve, Preserve), AccessOp::Preserve, AccessOp::Preserve},
      {AttachmentDesc(*z, 1.0f, Discard), AccessOp::Clear, AccessOp::Discard},
      {AttachmentDesc(*z, Readonly), AccessOp::Readonly, AccessOp::Readonly},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(rows[i].d.load, rows[i].load) << i;
    EXPECT_EQ(rows[i].d.store, rows[i].store) << i;
  }
  EXPECT_EQ(rows[3].d.clear.y, 1.0f);
  // The clear value has one field for both kinds: the green of the colour lands in y, and the
  // clear depth lands in z.
  EXPECT_EQ(rows[5].d.clear.z, 1.0f);
  // One of the two pointers is set and the other stays null, which tells a depth descriptor from a
  // colour one.
  EXPECT_EQ(rows[5].d.zbuffer, z);
  EXPECT_EQ(rows[5].d.attachment, nullptr);
}

TEST(Bindings, MappingsTakeNoPartInEquality) {
  vantor_kit::FakeCounters counters;
  vantor_kit::FakeBuffer buf(&counters, 16);
  Detail::Bindings a, b;
  a.data[3] = b.data[3] = &buf;
  // Swizzles differ from here on, yet a and b must still compare equal, so code that compares
  // bindings sees no change when only a mapping differs.
  a.map[3].r            = ComponentSwizzle::G;
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a.contains(&buf));
  // The cast supplies an address that is not bound; contains can be asked about it because the
  // comparison needs no valid object behind the pointer.
  EXPECT_FALSE(a.contains(reinterpret_cast<AbstractGraphicsApi::NoCopy*>(&counters)));
  b.smp[7].anisotropic = false;
  EXPECT_TRUE(a != b);
  // Copying a back first leaves the offset as the single difference, so each check proves that its
  // own field counts.
  b           = a;
  b.offset[0] = 4;
  EXPECT_FALSE(a == b);
  b       = a;
  b.array = 1;
  EXPECT_FALSE(a == b);
}

// Runs one call and requires the unsupported-extension error from it.
void expectUnsupported(const std::function<void()>& fn, const char* what) {
  try {
    fn();
    ADD_FAILURE() << what << " did not throw";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::error_code(GraphicsErrc::UnsupportedExtension)) << what;
    // Error categories are compared by address, so the code must use the one shared instance.
    EXPECT_EQ(&e.code().category(), &GraphicsErrCategory::instance()) << what;
    // std::system_error puts any extra text in front of the message, so equal strings mean that it
    // was built from the code alone.
    EXPECT_EQ(std::string(e.what()), e.code().message()) << what << ": no extra text";
  }
}

TEST(BackendDefaults, OptionalSlotsThrowUnsupportedExtension) {
  vantor_kit::BareBackend api;
  vantor_kit::RecordingCommandBuffer cmd;
  vantor_kit::FakeCounters counters;
  vantor_kit::FakeBuffer buf(&counters, 4);
  // Null pointers and zero counts are enough as arguments, because these calls have to throw and
  // not do any work.
  expectUnsupported([&] { api.createBottomAccelerationStruct(nullptr, nullptr, 0); },
                    "createBottomAccelerationStruct");
  expectUnsupported([&] { api.createTopAccelerationStruct(nullptr, nullptr, nullptr, 0); },
                    "createTopAccelerationStruct");
  expectUnsupported([&] { api.submit(nullptr, &cmd); }, "submit");
  expectUnsupported([&] { cmd.dispatchMesh(1, 1, 1); }, "dispatchMesh");
  expectUnsupported([&] { cmd.dispatchMeshIndirect(buf, 0); }, "dispatchMeshIndirect");
}

TEST(BackendDefaults, BeginWithHintBeginsAndDebugMarkersDoNothing) {
  vantor_kit::RecordingCommandBuffer cmd;
  // Calling through the base reference finds the begin that takes a hint, even if the derived
  // class declares another begin that would hide it.
  AbstractGraphicsApi::CommandBuffer& base = cmd;
  base.begin(Detail::SyncHint::NoPendingReads);
  // The default version with a hint ends in the plain begin, once, so a backend that ignores hints
  // still starts recording.
  EXPECT_EQ(cmd.plainBegins, 1);
  EXPECT_TRUE(cmd.isRecording());
  base.setDebugMarker("pass");
  // The marker leaves no entry in the recorded calls, so a backend without debug support can
  // ignore it.
  EXPECT_TRUE(cmd.calls.empty());
}

}  // namespace
