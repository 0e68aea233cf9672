/*
 * Turns ini text into a list of sections with entries, and back. Loading ends in implParse, which
 * passes one forward-moving Reader to implLine until the text runs out. Lookups go through find,
 * which scans the sections in order, and the numeric getters convert the stored text on each call.
 * set changes only memory and raises changeFlag; the disk is touched when flush renders the whole
 * file and implCommit swaps it in.
 */
#include "utils/inifile.h"

#include "utils/fileutil.h"

#include <Vantor/utility/log.h>
#include <Vantor/utility/textcodec.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace {

bool compareNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The file's name for the missing-file message: the part after the last '/', each unit cut to its
// low byte, and no further than the 255th unit of the path.
std::string shortName(std::u16string_view path) {
  const size_t limit = std::min<size_t>(path.size(), 255);
  size_t begin       = path.rfind(u'/');
  begin              = begin == std::u16string_view::npos ? 0 : begin + 1;
  std::string out;
  for (size_t i = begin; i < limit; ++i) out += char(path[i] & 0xFF);
  return out;
}

}  // namespace

// A missing file is no error: the object stays empty, so getI and getF return their defaults, and
// fileName is kept, so a later set and flush can create the file.
IniFile::IniFile(std::u16string_view file) : fileName(file) {
  if (!FileUtil::exists(fileName)) {
    Vantor::Log::e("no \"", shortName(fileName), "\" file in path - using default settings");
    return;
  }
  try {
    Vantor::RFile f(fileName);
    implRead(f);
  } catch (...) {
    Vantor::Log::e("unable to read .ini file");
  }
}

IniFile::IniFile(Vantor::RFile& file) {
  try {
    implRead(file);
  } catch (...) {
    Vantor::Log::e("unable to read .ini file");
  }
}

IniFile IniFile::fromText(std::string_view text) {
  IniFile ini;
  ini.implParse(text);
  return ini;
}

void IniFile::implRead(Vantor::RFile& file) {
  std::string text(file.size(), '\0');
  // A read may return fewer bytes than asked, so reading repeats until the buffer is full or a
  // read returns 0. The resize then drops the unfilled tail, which would otherwise be parsed as
  // NUL characters.
  size_t got = 0;
  while (got < text.size()) {
    size_t n = file.read(text.data() + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  implParse(text);
}

void IniFile::implParse(std::string_view text) {
  Reader rd{text.data(), text.data() + text.size(), kNoSection, {}};
  for (size_t i = 0; i < sec.size(); ++i) rd.headers.emplace(sec[i].name, i);
  while (rd.at < rd.end) implLine(rd);
}

// Skips leading whitespace and blank lines, then consumes one line with its line break. With
// "\r\n" the '\r' ends the line and the next implSpace skips the '\n'.
void IniFile::implLine(Reader& rd) {
  size_t& current = rd.current;
  auto& headers   = rd.headers;
  implSpace(rd);
  if (rd.at >= rd.end) return;

  // Set when the scan for '=' has already consumed the line break; without it the skip loop at the
  // end would swallow the next line as well.
  bool lineTaken = false;
  if (*rd.at == '[') {
    ++rd.at;
    std::string_view name = implName(rd);
    // Headers are found by an index, so a file of many sections still reads in linear time.
    auto at = headers.find(std::string(name));
    if (at != headers.end()) {
      current = at->second;
    } else {
      addSection(name);
      // Kept as a position, not a pointer, since a later push_back into sec may move the sections.
      current = sec.size() - 1;
      headers.emplace(std::string(name), current);
    }
  } else {
    std::string_view key = implName(rd);
    std::string value;
    bool assigned = false;
    // Text between the name and '=' is dropped: "scale x=2" stores the key "scale" with the value
    // "2".
    while (rd.at < rd.end) {
      char c = *rd.at++;
      if (c == '=') {
        assigned = true;
        break;
      }
      if (c == '\n' || c == '\r') {
        lineTaken = true;
        break;
      }
    }
    if (rd.at >= rd.end && !assigned) lineTaken = true;
    if (assigned) value = implValue(rd);
    // A comment line gives an empty key because implName stops at ';', and entries before the
    // first header have no section; neither is stored. A key without '=' is stored with an empty
    // value.
    if (!key.empty() && current != kNoSection) addValue(sec[current], key, value);
  }

  if (!lineTaken) {
    while (rd.at < rd.end) {
      char c = *rd.at++;
      if (c == '\n' || c == '\r') break;
    }
  }
}

void IniFile::implSpace(Reader& rd) {
  while (rd.at < rd.end && isSpace(*rd.at)) ++rd.at;
}

std::string_view IniFile::implName(Reader& rd) {
  while (rd.at < rd.end && *rd.at == ' ') ++rd.at;
  const char* begin = rd.at;
  while (rd.at < rd.end) {
    char c = *rd.at;
    if (c == '=' || c == ']' || c == ' ' || c == ';' || c == '\n' || c == '\r') break;
    ++rd.at;
  }
  return std::string_view(begin, size_t(rd.at - begin));
}

// An inner run of blanks becomes one space, written only once another character follows, so
// trailing blanks vanish: "a   b  ; note" gives "a b". The ';' or line break is left for implLine
// to skip.
std::string IniFile::implValue(Reader& rd) {
  while (rd.at < rd.end && (*rd.at == ' ' || *rd.at == '\t')) ++rd.at;
  std::string out;
  bool blank = false;
  while (rd.at < rd.end) {
    char c = *rd.at;
    if (c == ';' || c == '\n' || c == '\r') break;
    ++rd.at;
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

bool IniFile::has(std::string_view s) const {
  for (auto& i : sec)
    if (i.name == s) return true;
  return false;
}

bool IniFile::has(std::string_view s, std::string_view name) const {
  return find(s, name) != nullptr;
}

// Reading stops at the first character that is not a digit, so "12px" gives 12. Text without
// digits or outside the range of int gives 0; idef is returned only when the entry is missing.
int IniFile::getI(std::string_view s, std::string_view name, int idef) const {
  const Value* v = find(s, name);
  if (v == nullptr) return idef;
  const char* at  = v->val.c_str();
  const char* end = at + v->val.size();
  while (at < end && isSpace(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  int64_t value = 0;
  bool digits   = false;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) {
    digits = true;
    value  = value * 10 + (*at - '0');
    // Checked after each digit, so value cannot overflow 64 bits. The extra 1 lets 2147483648
    // through, which is INT_MIN after a '-' and is rejected below without one.
    if (value > int64_t(INT_MAX) + 1) return 0;
  }
  if (!digits) return 0;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return 0;
  return int(value);
}

float IniFile::getF(std::string_view s, std::string_view name, float fdef) const {
  const Value* v = find(s, name);
  if (v == nullptr) return fdef;
  const char* at  = v->val.data();
  const char* end = at + v->val.size();
  while (at < end && isSpace(*at)) ++at;
  // from_chars accepts neither leading whitespace nor a '+', so both are skipped first. It ignores
  // the locale, so the decimal point is '.'.
  if (at < end && *at == '+') ++at;
  double d = 0;
  auto r   = std::from_chars(at, end, d, std::chars_format::general);
  if (r.ec != std::errc()) return 0;
  return float(d);
}

std::string_view IniFile::getS(std::string_view s, std::string_view name) const {
  const Value* v = find(s, name);
  return v ? std::string_view(v->val) : std::string_view();
}

void IniFile::set(std::string_view s, std::string_view name, int val) {
  set(s, name, std::string_view(std::to_string(val)));
}

void IniFile::set(std::string_view s, std::string_view name, float val) {
  char buf[64];
  int n = std::snprintf(buf, sizeof(buf), "%f", double(val));
  if (n < 0) return;
  if (size_t(n) < sizeof(buf)) {
    set(s, name, std::string_view(buf, size_t(n)));
    return;
  }
  // Very large floats print more than 64 characters.
  std::string big(size_t(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%f", double(val));
  big.resize(size_t(n));
  set(s, name, std::string_view(big));
}

void IniFile::set(std::string_view s, std::string_view name, std::string_view val) {
  if (s.empty() || name.empty()) return;
  Value* v = find(s, name, true);
  v->val.assign(val);
  changeFlag = true;
}

// Only the first matching section is searched and its first matching entry returned, so of
// duplicate keys in a section the earlier one counts.
const IniFile::Value* IniFile::find(std::string_view s, std::string_view name) const {
  for (auto& i : sec) {
    if (!compareNoCase(i.name, s)) continue;
    for (auto& v : i.val)
      if (compareNoCase(v.name, name)) return &v;
    return nullptr;
  }
  return nullptr;
}

IniFile::Value* IniFile::find(std::string_view s, std::string_view name, bool autoCreate) {
  for (auto& i : sec) {
    if (!compareNoCase(i.name, s)) continue;
    for (auto& v : i.val)
      if (compareNoCase(v.name, name)) return &v;
    return autoCreate ? addValue(i, name, "") : nullptr;
  }
  if (!autoCreate) return nullptr;
  return addValue(*addSection(s), name, "");
}

IniFile::Section* IniFile::addSection(std::string_view name) {
  sec.push_back(Section{std::string(name), {}});
  return &sec.back();
}

IniFile::Value* IniFile::addValue(Section& s, std::string_view name, std::string_view val) {
  s.val.push_back(Value{std::string(name), std::string(val)});
  return &s.val.back();
}

std::string IniFile::render() const {
  std::string text;
  for (auto& s : sec) {
    text += '[';
    text += s.name;
    text += "]\n\n";
    for (auto& v : s.val) {
      text += v.name;
      text += '=';
      text += v.val;
      text += "\n\n";
    }
    if (!s.val.empty()) text += '\n';
  }
  return text;
}

void IniFile::flush() {
  if (!changeFlag) return;
  changeFlag = false;
  if (!implCommit(render())) Vantor::Log::e("unable to update .ini file");
}

bool IniFile::implCommit(const std::string& text) {
  const std::string target = Vantor::TextCodec::toUtf8(fileName);
  const std::string temp   = target + ".new";
  std::error_code ec;
  try {
    bool stored;
    {
      // f lives only in this block, so it is destroyed before the rename; stored needs both a full
      // write and a successful flush.
      Vantor::WFile f(temp);
      size_t n = writer ? writer(f, text.data(), text.size()) : f.write(text.data(), text.size());
      stored   = n == text.size() && f.flush();
    }
    if (stored) {
      std::filesystem::rename(std::filesystem::u8path(temp), std::filesystem::u8path(target), ec);
      if (!ec) return true;
    }
  } catch (...) {
    return false;
  }
  // Reached after a short write, a failed flush or a failed rename, to remove the copy that did
  // not replace the target.
  std::filesystem::remove(std::filesystem::u8path(temp), ec);
  return false;
}
