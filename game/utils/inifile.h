#pragma once

#include <Vantor/io/rfile.h>
#include <Vantor/io/wfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One ini file in memory: sections of key/value entries as 8-bit text, looked up without regard to
// ASCII case and written back whole. Reading never fails on content; comments and layout are lost
// on writing.
class IniFile final {
 public:
  struct Value {
    std::string name;
    std::string val;
  };
  struct Section {
    std::string name;
    std::vector<Value> val;
  };

  // Writes bytes to the file being saved and returns how many were stored; replaceable so tests can
  // make a write fall short.
  using Writer = std::function<size_t(Vantor::WFile&, const void*, size_t)>;

  IniFile() = default;
  explicit IniFile(std::u16string_view file);
  explicit IniFile(Vantor::RFile& file);
  // Parses text already in memory; the object has no file to flush to.
  static IniFile fromText(std::string_view text);

  bool has(std::string_view sec) const;
  bool has(std::string_view sec, std::string_view name) const;

  int getI(std::string_view sec, std::string_view name, int idef = 0) const;
  float getF(std::string_view sec, std::string_view name, float fdef = 0) const;
  std::string_view getS(std::string_view sec, std::string_view name) const;

  void set(std::string_view sec, std::string_view name, int val);
  void set(std::string_view sec, std::string_view name, float val);
  void set(std::string_view sec, std::string_view name, std::string_view val);

  // Writes the file back when anything was set since the last flush. The text goes to a file next
  // to it first and replaces it only once every byte is stored, so a failed write keeps the old file.
  void flush();
  // The text flush writes.
  std::string render() const;

  bool isChanged() const { return changeFlag; }
  void setWriter(Writer w) { writer = std::move(w); }

 private:
  const Value* find(std::string_view sec, std::string_view name) const;
  Value* find(std::string_view sec, std::string_view name, bool autoCreate);
  Section* addSection(std::string_view name);
  Value* addValue(Section& sec, std::string_view name, std::string_view val);

  static constexpr size_t kNoSection = size_t(-1);
  struct Reader {
    const char* at;
    const char* end;
    size_t current;  // the section entries go to, by position
    std::unordered_map<std::string, size_t> headers;
  };
  void implRead(Vantor::RFile& file);
  void implParse(std::string_view text);
  void implLine(Reader& rd);
  static void implSpace(Reader& rd);
  static std::string_view implName(Reader& rd);
  static std::string implValue(Reader& rd);
  bool implCommit(const std::string& text);

  std::vector<Section> sec;
  std::u16string fileName;
  bool changeFlag = false;
  Writer writer;
};
