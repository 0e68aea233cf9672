/*
 * Rebuilds a path segment by segment in the spelling found on disk: nestedPath feeds each result
 * of caseInsensitiveSegment back in as the folder for the next segment.
 */
#include "utils/fileutil.h"

namespace {

char16_t foldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

}  // namespace

std::u16string FileUtil::caseInsensitiveSegment(std::u16string_view path, std::u16string_view segment,
                                                Vantor::Dir::FileType type) {
  std::u16string candidate(path);
  candidate += segment;
  // The folder is listed only when the asked spelling does not exist.
  if (!exists(candidate)) {
    const std::u16string folder(path);
    // The last match the system lists wins; a folder that cannot be listed keeps the asked spelling.
    Vantor::Dir::scan(folder, [&](const std::u16string& name, Vantor::Dir::FileType kind) {
      if (kind == type && equalNoCase(name, segment)) candidate = folder + name;
    });
  }
  // Added even when nothing matched, so the next segment can be appended directly.
  if (type != Vantor::Dir::FT_File) candidate += u'/';
  return candidate;
}

std::u16string FileUtil::nestedPath(std::u16string_view root,
                                    std::initializer_list<std::u16string_view> segments,
                                    Vantor::Dir::FileType type) {
  std::u16string path(root);
  // The last segment is told by its address, so an earlier one with the same text is not taken for
  // it.
  const std::u16string_view* last = segments.size() ? segments.end() - 1 : nullptr;
  for (const std::u16string_view& seg : segments)
    path = caseInsensitiveSegment(path, seg, &seg == last ? type : Vantor::Dir::FT_Dir);
  return path;
}
