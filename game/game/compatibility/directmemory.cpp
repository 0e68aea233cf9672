#include "directmemory.h"

#include <skarda/script.h>

bool DirectMemory::isRequired(const skarda::DaedalusScript& script) {
  // Any symbol kind counts: the packages declare some of these as functions, some as variables.
  for (const char* name : {"Ikarus_Version", "MEM_InitAll", "MEM_ReadInt", "MEM_WriteInt", "_@", "_^"})
    if (script.find_symbol_by_name(name) == nullptr) return false;
  return true;
}
