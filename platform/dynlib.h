// Loading a shared library by path and looking up its functions by name.
#pragma once

#include <string>

namespace tavrel {

using TLibHandle = void*;

// Lazy symbol binding; nullptr when the library cannot be loaded.
TLibHandle LoadLibrary(const std::string& path);
void* GetProcedureAddress(TLibHandle lib, const char* name);
bool UnloadLibrary(TLibHandle lib);

} // namespace tavrel
