// Helpers the form readers share on top of the cursor.
#pragma once

#include <sonvek/io/riff.h>

// Reads the UTF-16 text of a chunk and converts it in place; "" when it has no terminator.
char* DmInt_readName(DmRiff* chunk);
bool DmInt_isList(const DmRiff* chunk, uint32_t type);

constexpr uint32_t DmInt_RIFF = DM_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t DmInt_LIST = DM_FOURCC('L', 'I', 'S', 'T');
