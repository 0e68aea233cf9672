/*
 * Finds music files in the search folders, reads them whole into memory and parses them from
 * there. Loading a segment builds a PatternList that is handed this loader, through which styles
 * and DLS collections can be fetched. Those two are parsed on first request and then served from
 * lists searched by file name.
 */
#include "musicplayer/directmusic.h"

#include "musicplayer/riff.h"
#include "musicplayer/segment.h"
#include "utils/fileutil.h"

#include <stdexcept>
#include <system_error>

namespace Dx8 {

void DirectMusic::addPath(std::u16string folder) {
  path.push_back(std::move(folder));
}

bool DirectMusic::isContainedName(std::u16string_view name) {
  if (name.empty()) return false;
  if (name[0] == u'/' || name[0] == u'\\') return false;
  if (name.size() >= 2 && name[1] == u':') return false;
  size_t begin = 0;
  while (begin <= name.size()) {
    size_t end = name.find_first_of(u"/\\", begin);
    if (end == std::u16string_view::npos) end = name.size();
    // Only a whole component equal to ".." is refused: "a/../b" fails, while "a..b" passes.
    if (name.substr(begin, end - begin) == u"..") return false;
    begin = end + 1;
  }
  return true;
}

Vantor::RFile DirectMusic::implOpen(const char16_t* file) {
  const std::u16string_view name(file);
  if (isContainedName(name)) {
    for (const auto& folder : path) {
      try {
        return Vantor::RFile(FileUtil::nestedPath(folder, {name}, Vantor::Dir::FT_File));
      } catch (const std::system_error&) {
        // Not in this folder: the next one may have it.
      }
    }
  }
  throw std::runtime_error("file not found");
}

std::vector<uint8_t> DirectMusic::readAll(const char16_t* file) {
  Vantor::RFile f = implOpen(file);
  std::vector<uint8_t> bytes(f.size(), 0);
  if (!bytes.empty() && f.read(bytes.data(), bytes.size()) != bytes.size()) Riff::onError("read err");
  return bytes;
}

PatternList DirectMusic::load(const char16_t* file) {
  const std::vector<uint8_t> bytes = readAll(file);
  Riff riff(bytes.data(), bytes.size());
  const Segment segment(riff);
  return PatternList(segment, *this);
}

const Style& DirectMusic::style(const Reference& ref) {
  for (auto& s : styles)
    if (s.first == ref.file) return s.second;
  const std::vector<uint8_t> bytes = readAll(ref.file.c_str());
  Riff riff(bytes.data(), bytes.size());
  // Parsing comes before the list is touched, so a file that fails to parse leaves no entry
  // behind.
  Style parsed(riff);
  styles.emplace_back(ref.file, std::move(parsed));
  // The reference lasts until another style is added, since that can move the vector's elements.
  return styles.back().second;
}

const DlsCollection& DirectMusic::dlsCollection(const Reference& ref) {
  return dlsCollection(ref.file);
}

const DlsCollection& DirectMusic::dlsCollection(const std::u16string& file) {
  for (auto& d : dls)
    if (d->first == file) return d->second;
  const std::vector<uint8_t> bytes = readAll(file.c_str());
  Riff riff(bytes.data(), bytes.size());
  // Each entry has its own heap block, so references handed out earlier survive the growth of the
  // list.
  auto entry = std::make_unique<std::pair<std::u16string, DlsCollection>>(file, DlsCollection(riff));
  dls.push_back(std::move(entry));
  return dls.back()->second;
}

}  // namespace Dx8
