/*
 * Loads a shared library by absolute path and works out paths beside the program that can be given
 * to it. A failed open leaves its text in the object, while symbol reports failure only by
 * returning null. beside_executable joins a plain file name to the executable's folder, which
 * yields the absolute form that open demands.
 */
#include "platform/Library.h"

#include "platform/Files.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::~SharedLibrary() { close(); }

bool SharedLibrary::open(const std::string& absolute_path) {
  // Closing first means that a refused or failed open also leaves no library open.
  close();
  error_.clear();
  if (absolute_path.empty() || absolute_path[0] != '/') {
    error_ = "not an absolute path: " + absolute_path;
    return false;
  }
  handle_ = ::dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* text = ::dlerror();
    error_ = text ? text : "cannot open " + absolute_path;
    return false;
  }
  return true;
}

void SharedLibrary::close() {
  if (!handle_) return;
  ::dlclose(handle_);
  handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  ::dlerror();
  return ::dlsym(handle_, name);
}

std::string executable_folder() {
  const std::string path = executable_path();
  const std::string::size_type slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos) return std::string();
  // A program at /app gives an empty string here, so beside_executable returns empty for it too.
  return slash == 0 ? std::string() : path.substr(0, slash);
}

std::string beside_executable(const std::string& file_name) {
  if (file_name.empty() || file_name.find('/') != std::string::npos || file_name == "." || file_name == "..")
    return std::string();
  const std::string folder = executable_folder();
  if (folder.empty()) return std::string();
  return folder + "/" + file_name;
}

}  // namespace platform
