/*
 * Thin wrappers over dlopen, dlsym and dlclose; a null handle yields nullptr or false without
 * calling them.
 */
#include "dynlib.h"

#include <dlfcn.h>

namespace tavrel {

TLibHandle LoadLibrary(const std::string& path) { return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL); }

void* GetProcedureAddress(TLibHandle lib, const char* name) { return lib ? ::dlsym(lib, name) : nullptr; }

bool UnloadLibrary(TLibHandle lib) { return lib && ::dlclose(lib) == 0; }

} // namespace tavrel
