// Feeds the mesh, model and animation readers. The first byte picks the reader (and for the static
// mesh whether wide indices are forced); the rest is the file. Whatever the bytes, a reader must
// return or throw, within the fuzzer's memory limit; the triangle list must only name corners
// that exist.
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/mesh.h>
#include <skarda/model.h>
#include <skarda/model_animation.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda/morph_mesh.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/soft_skin_mesh.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <numeric>
#include <vector>

namespace {
void check_mesh(const skarda::Mesh& m) {
  const auto& p = m.polygons;
  if (p.vertex_indices.size() != 3 * p.material_indices.size() ||
      p.feature_indices.size() != p.vertex_indices.size() || p.flags.size() != p.material_indices.size() ||
      p.lightmap_indices.size() != p.material_indices.size())
    std::abort();
  for (const auto& poly : m.geometry)
    if (poly.index_offset + poly.index_count > m.polygon_vertex_indices.size()) std::abort();
}

void run(std::uint8_t selector, skarda::Read* r) {
  switch (selector % 10) {
    case 0:
    case 1: {
      skarda::Mesh m;
      m.load(r, selector & 0x10);
      check_mesh(m);
      break;
    }
    case 2: {
      // Every polygon listed, as the world reader lists them, plus entries beyond the count.
      std::vector<std::uint32_t> list(1024);
      std::iota(list.begin(), list.end(), 0u);
      skarda::Mesh m;
      m.load(r, list, selector & 0x10);
      check_mesh(m);
      break;
    }
    case 3: {
      skarda::MultiResolutionMesh m;
      m.load(r);
      break;
    }
    case 4: {
      skarda::MultiResolutionMesh m;
      m.load_from_section(r);
      break;
    }
    case 5: {
      skarda::MorphMesh m;
      m.load(r);
      break;
    }
    case 6: {
      skarda::ModelHierarchy h;
      h.load(r);
      break;
    }
    case 7: {
      skarda::ModelMesh m;
      m.load(r);
      break;
    }
    case 8: {
      skarda::Model m;
      m.load(r);
      break;
    }
    case 9: {
      skarda::ModelAnimation a;
      a.load(r);
      break;
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});
  if (size == 0) return 0;
  auto r = skarda::Read::from(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  try {
    run(data[0], r.get());
  } catch (const std::exception&) {
    // Broken input is reported by exceptions: ParserError from these readers and the texture and
    // archive readers, and the number-parsing errors of text archives.
  }
  return 0;
}
