#include <skarda/archive.h>
#include <skarda/compare.h>
#include <skarda/errors.h>
#include <skarda/host_path.h>
#include <skarda/logger.h>
#include <skarda/save_game.h>
#include <skarda/stream.h>
#include <skarda/world/world.h>

#include <system_error>

namespace skarda {
namespace {
constexpr const char* logger_name = "SaveGame";

/// A world name that cannot reach outside the save folder: no separator of either system and no
/// parent-folder component (without separators, only the whole name can be one).
bool stays_inside(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name != "..";
}

std::set<std::filesystem::path> list_folder(const std::filesystem::path& path) {
  std::set<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    files.insert(it->path());
  return files;
}
}  // namespace

std::optional<std::filesystem::path> find_file_matching(const std::set<std::filesystem::path>& files,
                                                        std::string_view name) {
  for (const auto& path : files) {
    // Compared as UTF-8: on POSIX systems the name's bytes as stored, which never fail to convert;
    // Windows converts its UTF-16 names, and one that has no UTF-8 form matches no name.
    std::string text;
    try {
      text = host_path_utf8(path.filename());
    } catch (const std::filesystem::filesystem_error&) {
      continue;
    }
    if (!text.empty() && iequals(text, name)) return path;
  }
  return std::nullopt;
}

SaveGame::SaveGame(GameVersion version) : _m_version(version) {}

void SaveGame::load(const std::filesystem::path& path) {
  _m_path = path;
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec))
    throw ParserError(logger_name, "save game path does not exist or is not a directory");

  const auto files = list_folder(path);

  Logger::log(LogLevel::INFO, logger_name, "Loading SAVEINFO.SAV");
  const auto info_path = find_file_matching(files, "SAVEINFO.SAV");
  if (!info_path)
    throw ParserError(logger_name, "expected SAVEINFO.SAV not found. this is probably not a Morrak savegame");
  {
    const auto r       = Read::from(*info_path);
    const auto archive = ReadArchive::from(r.get());
    const auto info    = archive->read_object<SaveMetadata>(_m_version);
    if (info == nullptr) throw ParserError(logger_name, "SAVEINFO.SAV holds no save description");
    metadata = *info;
  }

  Logger::log(LogLevel::INFO, logger_name, "Loading THUMB.SAV");
  if (const auto thumb_path = find_file_matching(files, "THUMB.SAV")) {
    const auto r = Read::from(*thumb_path);
    Texture texture;
    texture.load(r.get());
    thumbnail = std::move(texture);
  }

  Logger::log(LogLevel::INFO, logger_name, "Loading SAVEDAT.SAV");
  const auto state_path = find_file_matching(files, "SAVEDAT.SAV");
  if (!state_path)
    throw ParserError(logger_name, "expected SAVEDAT.SAV not found. this is probably not a Morrak savegame");
  const auto r       = Read::from(*state_path);
  const auto archive = ReadArchive::from(r.get());
  // A second load must not add to the lists of the first.
  state = SaveState{};
  state.load(*archive, _m_version);
}

std::shared_ptr<World> SaveGame::load_world(const std::string& name) const {
  if (!stays_inside(name)) {
    Logger::log(LogLevel::WARNING, logger_name, "World name '%s' leaves the save folder; not loaded",
                name.c_str());
    return nullptr;
  }

  std::filesystem::path file;
  try {
    file = _m_path / host_path(name).replace_extension("SAV");
  } catch (const std::filesystem::filesystem_error&) {
    // Windows names are UTF-16: a name that is no UTF-8 names no file there.
    return nullptr;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;

  const auto r       = Read::from(file);
  const auto archive = ReadArchive::from(r.get());
  return archive->read_object<World>(_m_version);
}

std::shared_ptr<World> SaveGame::load_world() const {
  return load_world(metadata.world + ".ZEN");
}
}  // namespace skarda
