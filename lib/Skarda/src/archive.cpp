/*
 * Reads the text header shared by the archive encodings, picks the reader for the encoding it
 * names, and rebuilds objects from the stream. ReadArchive::from takes the header first and then
 * the encoding's own header; after that, read_object creates, caches and loads one object at a
 * time, with nested objects read through the same archive. The cache lets later references return
 * an object already read. Bad headers and too deep nesting throw, while unknown or partly read
 * objects are logged and skipped.
 */
#include <skarda/archive.h>
#include <skarda/archive/ascii.h>
#include <skarda/archive/binary.h>
#include <skarda/archive/binsafe.h>
#include <skarda/archive/number.h>
#include <skarda/archive/record_set.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/world/vob.h>

#include <stdexcept>

namespace skarda {
namespace {
constexpr const char* logger_name = "ReadArchive";

// Shared by all archives in the process and set without a lock. Null means that
// detail::create_object is used.
detail::ObjectFactory s_object_factory = nullptr;

bool starts_with(std::string_view line, std::string_view prefix) {
  // substr stops at the end of the line, so a line shorter than the prefix compares unequal and
  // does not throw.
  return line.substr(0, prefix.size()) == prefix;
}

/// The number after the first space of a header line, converted like `std::stoi`.
std::int32_t header_number(const std::string& line) {
  const auto space = line.find(' ');
  try {
    // Callers have already matched a prefix ending in a space, so `find` succeeds. Without a
    // space, npos + 1 would wrap to 0 and the whole line would be converted.
    return detail::to_int(std::string_view(line).substr(space + 1));
  } catch (const std::invalid_argument& e) {
    throw ParserError(logger_name, e, "reading int");
  }
}

/// Counts the `read_object` calls that are open on one archive.
class DepthGuard {
 public:
  explicit DepthGuard(std::size_t& depth) : _m_depth(depth) {
    // Thrown before the increment: a constructor that throws gets no destructor call, so the count
    // stays balanced.
    if (_m_depth >= ReadArchive::max_object_depth)
      throw ParserError(logger_name, "objects nested deeper than " +
                                         std::to_string(ReadArchive::max_object_depth) + " levels");
    ++_m_depth;
  }
  ~DepthGuard() { --_m_depth; }
  DepthGuard(const DepthGuard&)            = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::size_t& _m_depth;
};
}  // namespace

void ArchiveHeader::load(Read* r) {
  if (r->read_line(true) != "ZenGin Archive") {
    Logger::log(LogLevel::ERROR, logger_name, "Invalid Header");
    throw ParserError(logger_name, "magic missing");
  }

  const std::string version_line = r->read_line(true);
  if (!starts_with(version_line, "ver ")) throw ParserError(logger_name, "ver field missing");
  version = header_number(version_line);
  if (version != 1) throw ParserError(logger_name, "Unsupported format version: " + version_line);

  archiver = r->read_line(true);

  const std::string format_word = r->read_line(true);
  // An unknown word leaves `format` as it was; `from` throws for a value outside its three cases.
  if (format_word == "ASCII") {
    format = ArchiveFormat::ASCII;
  } else if (format_word == "BINARY") {
    format = ArchiveFormat::BINARY;
  } else if (format_word == "BIN_SAFE") {
    format = ArchiveFormat::BINSAFE;
  }

  const std::string save_line = r->read_line(true);
  if (!starts_with(save_line, "saveGame ")) throw ParserError(logger_name, "saveGame field missing");
  save = header_number(save_line) != 0;

  // Both fields are optional but their order is fixed. With "user" first and "date" second, the
  // date line reaches the END test and throws. The 5 is the length of "date " and of "user ".
  std::string line = r->read_line(true);
  if (starts_with(line, "date ")) {
    date = line.substr(5);
    line = r->read_line(true);
  }
  if (starts_with(line, "user ")) {
    user = line.substr(5);
    line = r->read_line(true);
  }
  if (line != "END") throw ParserError(logger_name, "first END missing");
}

// Does not take ownership: `r` must outlive the archive.
ReadArchive::ReadArchive(ArchiveHeader&& head, Read* r)
    : header(std::move(head)), read(r), _m_records(std::make_shared<detail::RecordSet>()) {}

// Keeps `owned` alive as long as the archive; `r` is still used as given and must stay valid too.
ReadArchive::ReadArchive(ArchiveHeader&& head, Read* r, std::unique_ptr<Read> owned)
    : header(std::move(head)), read(r), _m_records(std::make_shared<detail::RecordSet>()), _m_owned(std::move(owned)) {}

// The cache goes first: the record set counts what still holds a record once the archive is gone.
ReadArchive::~ReadArchive() {
  _m_cache.clear();
  _m_records.reset();
}

std::unique_ptr<ReadArchive> ReadArchive::from(Read* r) {
  ArchiveHeader head;
  head.load(r);

  std::unique_ptr<ReadArchive> archive;
  switch (head.format) {
    case ArchiveFormat::ASCII:
      archive = std::make_unique<ReadArchiveAscii>(std::move(head), r);
      break;
    case ArchiveFormat::BINARY:
      archive = std::make_unique<ReadArchiveBinary>(std::move(head), r);
      break;
    case ArchiveFormat::BINSAFE:
      archive = std::make_unique<ReadArchiveBinsafe>(std::move(head), r);
      break;
    default:
      throw ParserError(logger_name,
                        "format '" + std::to_string(static_cast<int>(head.format)) + "' is not supported");
  }

  // The stream now stands just after the END line of the shared header.
  archive->read_header();
  return archive;
}

std::shared_ptr<Object> ReadArchive::read_object(GameVersion version) {
  DepthGuard depth(_m_depth);

  ArchiveObject obj;
  if (!read_object_begin(obj)) {
    Logger::log(LogLevel::ERROR, logger_name, "Expected object, got entry.");
    return nullptr;
  }

  // A reference carries only the index of an object read earlier. Its end is consumed before the
  // lookup, so the stream position is right even if nothing is found. If index 7 was loaded
  // before, a reference to 7 returns the same shared object, not a copy.
  if (obj.class_name == "\xA7") {
    if (!read_object_end()) {
      Logger::log(LogLevel::ERROR, logger_name, "Invalid reference object: has children");
      skip_object(true);
    }
    const auto cached = _m_cache.find(obj.index);
    if (cached != _m_cache.end()) return cached->second;
    Logger::log(LogLevel::WARNING, logger_name, "Unresolved reference: %d", static_cast<int>(obj.index));
    return nullptr;
  }

  // Stands for an empty object slot: its contents are skipped and null is returned without a
  // message.
  if (obj.class_name == "%") {
    skip_object(true);
    return nullptr;
  }

  std::shared_ptr<Object> object;
  const auto row = OBJECTS.find(obj.class_name);
  if (row == OBJECTS.end()) {
    // `object` stays null and is not cached, so a later reference to this index also gives null.
    // The contents are skipped by the end test below.
    Logger::log(LogLevel::ERROR, logger_name, "Unknown object type: %s", obj.class_name.c_str());
  } else {
    object = s_object_factory != nullptr ? s_object_factory(row->second) : detail::create_object(row->second);
    _m_records->add(object);
    // Relies on the order of ObjectType: types up to and including this one must derive from
    // VirtualObject, as the cast is unchecked, and must have the same numbers in
    // VirtualObjectType. A new type has to be placed accordingly.
    if (static_cast<int>(row->second) <= static_cast<int>(ObjectType::zCZoneVobFarPlaneDefault)) {
      auto& vob = static_cast<VirtualObject&>(*object);
      vob.type  = static_cast<VirtualObjectType>(row->second);
      vob.id    = obj.index;
    }
    // Cached before it loads, so that its own subtree may refer to it.
    _m_cache[obj.index] = object;
    object->load(*this, version);
  }

  // If `load` stopped early, the rest of the object is skipped so that the next read starts after
  // it.
  if (!read_object_end()) {
    Logger::log(LogLevel::WARNING, logger_name, "Object not fully loaded: %s", obj.class_name.c_str());
    skip_object(true);
  }
  return object;
}

// Pass true when the object's beginning has been consumed already, false to skip whatever comes
// next. With false and an object holding one child, the depth goes 1, 2, 1, 0 and the loop ends;
// if a plain entry comes next, it is skipped and the loop ends at 0.
void ReadArchive::skip_object(bool skip_current) {
  // Every encoding answers the end test with true at the end of the stream, so a stream cut off
  // inside the skipped object still ends the loop.
  int depth = skip_current ? 1 : 0;
  ArchiveObject obj;
  do {
    while (read_object_begin(obj)) ++depth;
    if (read_object_end()) {
      --depth;
    } else {
      skip_entry();
    }
  } while (depth > 0);
}

void ReadArchive::throw_unexpected_object() {
  throw ParserError(logger_name, "Read unexcected object!");
}

namespace detail {
// Takes effect from the next object read, in open archives too; passing null brings back the
// default creation.
void set_object_factory(ObjectFactory factory) noexcept {
  s_object_factory = factory;
}
}  // namespace detail
}  // namespace skarda
