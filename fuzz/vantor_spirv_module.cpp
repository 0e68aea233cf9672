// Feeds arbitrary words to the SPIR-V reader and editor walks: iteration, every section search,
// type lookups and type walks over every declared id, and the editor's searches and clean-up; then
// to shader reflection, which may refuse the module with an exception but never fail otherwise.
#include <Vantor/gapi/shader.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/libspirv/bytecode.h>
#include <Vantor/libspirv/mutablebytecode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

using libspirv::Bytecode;
using libspirv::MutableBytecode;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A walk may legitimately visit very many types (long arrays); the callback cuts it short.
struct WalkBudgetSpent {};
constexpr size_t WalkBudget = 1024;
constexpr size_t MaxWalks   = 64;

bool inside(const Bytecode& code, const uint32_t* words, const Bytecode::OpCode* op) {
  const auto* at = reinterpret_cast<const uint32_t*>(op);
  return at >= words && at < words + code.size() && size_t(words + code.size() - at) >= op->length() &&
         op->length() > 0;
}

void walkTypes(const Bytecode& code, const uint32_t* words) {
  const auto typesB = code.findSection(Bytecode::S_Types);
  const auto typesE = code.findSection(typesB, Bytecode::S_FuncDeclarations);
  size_t walks      = 0;
  for (auto it = typesB; it != typesE && walks < MaxWalks; ++it) {
    if (!Bytecode::isTypeDecl(it->op()) || it->length() < 2) continue;
    const uint32_t id = (*it)[1];
    const auto found  = code.findOpType(id);
    check(found != code.end() && inside(code, words, found.code) && (*found)[1] == id);
    for (auto mode : {Bytecode::T_PreOrder, Bytecode::T_PostOrder}) {
      ++walks;
      size_t calls = 0;
      try {
        code.traverseType(
            id,
            [&](const Bytecode::AccessChain* chain, uint32_t len) {
              check(len >= 1 && len <= Bytecode::MaxTraverseDepth);
              // The entries above were checked when they were visited themselves.
              check(inside(code, words, chain[len - 1].type));
              if (++calls > WalkBudget) throw WalkBudgetSpent{};
            },
            mode);
      } catch (const WalkBudgetSpent&) {
      }
    }
  }
}

void readView(const std::vector<uint32_t>& words) {
  const Bytecode code(words.data(), words.size());
  size_t count = 0;
  for (auto it = code.begin(); it != code.end(); ++it) {
    check(inside(code, words.data(), it.code));
    ++count;
  }
  check(count <= words.size());
  (void)code.bound();
  (void)code.spirvVersion();
  (void)code.findExecutionModel();
  for (int s = Bytecode::S_None; s <= Bytecode::S_FuncDefinitions + 1; ++s) {
    const auto at = code.findSection(Bytecode::Section(s));
    check(at == code.end() || inside(code, words.data(), at.code));
    if (s <= Bytecode::S_FuncDefinitions) {
      const auto e = code.findSectionEnd(Bytecode::Section(s));
      check(e == code.end() || inside(code, words.data(), e.code));
    }
  }
  walkTypes(code, words.data());
}

void editCopy(const std::vector<uint32_t>& words) {
  MutableBytecode m(words.data(), words.size());
  const auto model = m.findExecutionModel();
  (void)m.findOpEntryPoint(model, "main");
  size_t functions = 0;
  for (auto it = m.begin(); it != m.end() && functions < 8; ++it) {
    if (it->op() != spv::OpFunction || it->length() < 3) continue;
    ++functions;
    const auto body = m.findFunction((*it)[2]);
    check(body == m.end() || inside(m, m.opcodes(), body.code));
  }
  m.removeNops();
  check(m.size() <= words.size());
  for (auto it = m.begin(); it != m.end(); ++it)
    check(inside(m, m.opcodes(), it.code) && it->op() != spv::OpNop);
  walkTypes(m, m.opcodes());
}

// What reflection hands on must fit the records it is merged into.
void reflect(const uint8_t* data, size_t size) {
  using R = Vantor::Detail::ShaderReflection;
  try {
    const Vantor::Detail::Shader sh(data, size);
    for (auto& b : sh.lay) check(b.cls == R::Push || b.layout < Vantor::MaxBindings);
    check(sh.vert.decl.size() <= 64);
    R::PushBlock pb;
    R::LayoutDesc lay;
    R::SyncDesc sync;
    const std::vector<R::Binding>* stages[] = {&sh.lay};
    R::setupLayout(pb, lay, sync, stages, 1);
    (void)sh.dbgShortName();
  } catch (const std::runtime_error&) {
    // Refused: the engine's InvalidShaderModule or the reflection library's own error.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly as many words as given, so a read past the last one is a heap overflow.
  std::vector<uint32_t> words(size / sizeof(uint32_t));
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * sizeof(uint32_t));
  readView(words);
  editCopy(words);
  reflect(data, size);
  return 0;
}
