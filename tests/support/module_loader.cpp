#include "support/module_loader.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tessel::test {

#if defined(_WIN32)
Module::Module(const std::filesystem::path& file, bool isolated) {
  DWORD flags =
      isolated ? (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32) : LOAD_WITH_ALTERED_SEARCH_PATH;
  handle_ = LoadLibraryExA(file.string().c_str(), nullptr, flags);
  if (!handle_) error_ = "LoadLibrary failed: " + std::to_string(GetLastError());
}
void* Module::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
void* Module::ordinal(unsigned number) const {
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(number))));
}
void Module::unload() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}
std::filesystem::path library_file(const std::string& stem) { return stem + ".dll"; }
#else
Module::Module(const std::filesystem::path& file, bool /*isolated*/) {
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) error_ = dlerror();
}
void* Module::symbol(const char* name) const {
  // The library's routines are looked up under its version node, which also finds its atoi (a
  // version that is not the default, which dlsym passes over); the other modules' by name.
  if (void* p = dlvsym(handle_, name, "TESSEL_1.0")) return p;
  return dlsym(handle_, name);
}
void* Module::ordinal(unsigned) const { return nullptr; }
void Module::unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}
std::filesystem::path library_file(const std::string& stem) { return "lib" + stem + ".so"; }
#endif

Module::~Module() { unload(); }

}  // namespace tessel::test
