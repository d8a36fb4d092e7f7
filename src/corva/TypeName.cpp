/*
 * Keeps one process-wide table from run-time type to readable name, guarded by a mutex.
 * Registration fills it; a look-up that misses builds the name by demangling and stores it, so the
 * work is done once per type.
 */
#include "corva/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace corva {
namespace {

struct Names {
  std::mutex lock;
  std::map<std::type_index, std::string> names;
};

Names& names() {
  static Names* instance = new Names;  // lives until exit; used from static initialisers
  return *instance;
}

}  // namespace

// The constant true result lets CORVA_TYPE_NAME run this call as the initialiser of a static
// member.
bool register_type_name(const std::type_info& type, const char* name) {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  n.names[std::type_index(type)] = name ? name : "";
  return true;
}

const char* readable_type_name(const std::type_info& type) {
  Names& n = names();
  std::lock_guard<std::mutex> guard(n.lock);
  auto it = n.names.find(std::type_index(type));
  // The pointer is used after the lock is released; map nodes do not move when others are
  // inserted.
  if (it != n.names.end()) return it->second.c_str();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string text = "class ";
  text += (status == 0 && plain) ? plain.get() : type.name();
  // Entries are never removed, so the returned text stays valid.
  return n.names.emplace(std::type_index(type), std::move(text)).first->second.c_str();
}

}  // namespace corva
