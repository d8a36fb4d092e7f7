#pragma once
// Shared libraries loaded at run time. A library is only ever opened by an
// absolute path: never by a bare name, the search path or the current folder.

#include <string>

namespace platform {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens the library with every symbol bound at once and none of them
  // shared with later libraries. A path that is not absolute is refused.
  // An open library is closed first. False on failure (see error()).
  bool open(const std::string& absolute_path);
  void close();
  bool is_open() const { return handle_ != nullptr; }
  // The address of an exported symbol, null when absent or not open.
  void* symbol(const char* name) const;
  // The text of the last failure, empty when there was none.
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The folder holding the running executable, without a trailing "/"; empty
// when it cannot be had.
std::string executable_folder();

// The path of a file beside the running executable; empty when the
// executable's folder cannot be had or the name is not a plain file name.
std::string beside_executable(const std::string& file_name);

}  // namespace platform
