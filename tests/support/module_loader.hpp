// Loading the shipped modules the way applications do: by file name, looking routines up by
// name and, on Windows, by export number.
#pragma once

#include <filesystem>
#include <string>

namespace tessel::test {

class Module {
 public:
  // Loads a module; ok() tells whether it loaded. `isolated` searches only the module's own
  // folder (and the system's) for what it imports.
  explicit Module(const std::filesystem::path& file, bool isolated = false);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool ok() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  void* symbol(const char* name) const;  // Linux: under TESSEL_1.0 first, then by name alone
  void* ordinal(unsigned number) const;  // Windows only; null elsewhere
  template <class F>
  F fn(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }
  void unload();

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The shipped library's file name on this platform ("libtessel.so" / "tessel.dll").
std::filesystem::path library_file(const std::string& stem);

}  // namespace tessel::test
