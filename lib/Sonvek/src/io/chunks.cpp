/*
 * Reads the small chunks that forms share, such as names, references and versions, into plain
 * structs on top of the DmRiff cursor. The list readers walk the children, match each by id and
 * let DmRiff_reportDone warn about data left unread. Text is not copied: the stored pointers lead
 * into the file bytes, which must outlive the structs.
 */
#include "io/chunks.h"

namespace {

constexpr uint32_t kList = DM_FOURCC('L', 'I', 'S', 'T');

}  // namespace

// A name chunk can be read only once, because the conversion overwrites it. "AB" is stored as 41
// 00 42 00 00 00 and becomes 41 42 00 00 00 00, whose first unit would then read as 0x4241.
char* DmInt_readName(DmRiff* chunk) {
  const uint16_t* text = DmRiff_readStringUtf(chunk);
  // This is a string literal, so callers must not write through the result although its type
  // allows it.
  if (text == nullptr) return const_cast<char*>("");
  // The object owns the file bytes, so the name replaces its UTF-16 form where it stands.
  char* out = reinterpret_cast<char*>(const_cast<uint16_t*>(text));
  return Dm_utf16ToUtf8Inline(out, text);
}

extern "C" void DmGuid_parse(DmGuid* guid, DmRiff* riff) {
  if (guid == nullptr) return;
  DmRiff_read(riff, guid->data, sizeof guid->data);
}

extern "C" void DmVersion_parse(DmVersion* version, DmRiff* riff) {
  if (version == nullptr) return;
  version->ms = DmRiff_readDword(riff);
  version->ls = DmRiff_readDword(riff);
}

extern "C" void DmTimeSignature_parse(DmTimeSignature* signature, DmRiff* riff) {
  if (signature == nullptr) return;
  // The reads follow the chunk's layout of byte, byte, word; another order would shift the fields.
  signature->beats_per_measure = DmRiff_readByte(riff);
  signature->beat              = DmRiff_readByte(riff);
  signature->grids_per_beat    = DmRiff_readWord(riff);
}

extern "C" void DmUnfo_parse(DmUnfo* unfo, DmRiff* riff) {
  if (unfo == nullptr || riff == nullptr) return;
  DmRiff child;
  while (DmRiff_readChunk(riff, &child)) {
    if (DmRiff_is(&child, DM_FOURCC('U', 'N', 'A', 'M'), 0)) {
      unfo->unam = DmInt_readName(&child);
      // DmRiff_readStringUtf does not move `pos`, so DmRiff_reportDone would warn about a name
      // that was read in full.
      continue;
    }
    DmRiff_reportDone(&child);
  }
}

extern "C" void DmInfo_parse(DmInfo* info, DmRiff* riff) {
  if (info == nullptr || riff == nullptr) return;
  struct Field {
    uint32_t id;
    const char** into;
  };
  const Field fields[] = {
      {DM_FOURCC('I', 'N', 'A', 'M'), &info->inam}, {DM_FOURCC('I', 'C', 'M', 'T'), &info->icmt},
      {DM_FOURCC('I', 'C', 'O', 'P'), &info->icop}, {DM_FOURCC('I', 'E', 'N', 'G'), &info->ieng},
      {DM_FOURCC('I', 'S', 'B', 'J'), &info->isbj}, {DM_FOURCC('I', 'S', 'F', 'T'), &info->isft},
      {DM_FOURCC('D', 'A', 'T', 'E'), &info->date},
  };
  DmRiff child;
  while (DmRiff_readChunk(riff, &child)) {
    bool known = false;
    for (const Field& field : fields) {
      if (!DmRiff_is(&child, field.id, 0)) continue;
      *field.into = DmRiff_readString(&child);
      known       = true;
      break;
    }
    // A known field skips this, so bytes after its terminator cause no warning.
    if (!known) DmRiff_reportDone(&child);
  }
}

// The children may come in any order, and a repeated one overwrites the earlier value. A field
// whose chunk is absent keeps what it held before the call.
extern "C" void DmReference_parse(DmReference* reference, DmRiff* riff) {
  if (reference == nullptr || riff == nullptr) return;
  DmRiff child;
  while (DmRiff_readChunk(riff, &child)) {
    if (DmRiff_is(&child, DM_FOURCC('r', 'e', 'f', 'h'), 0)) {
      DmGuid_parse(&reference->class_id, &child);
      reference->valid_data = DmRiff_readDword(&child);
    } else if (DmRiff_is(&child, DM_FOURCC('g', 'u', 'i', 'd'), 0)) {
      DmGuid_parse(&reference->guid, &child);
    } else if (DmRiff_is(&child, DM_FOURCC('n', 'a', 'm', 'e'), 0)) {
      reference->name = DmInt_readName(&child);
      continue;
    } else if (DmRiff_is(&child, DM_FOURCC('f', 'i', 'l', 'e'), 0)) {
      reference->file = DmInt_readName(&child);
      continue;
    } else if (DmRiff_is(&child, DM_FOURCC('v', 'e', 'r', 's'), 0)) {
      DmVersion_parse(&reference->version, &child);
    }
    DmRiff_reportDone(&child);
  }
}

bool DmInt_isList(const DmRiff* chunk, uint32_t type) {
  return DmRiff_is(chunk, kList, type);
}
