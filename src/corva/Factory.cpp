/*
 * Keeps one process-wide map from class names to factories and copies objects through it.
 * Registering a factory remembers the one it displaces under the same name, so that the destructor
 * can put that one back. A lookup tries the exact name first and then the name with old namespace
 * spellings replaced. A deep copy goes from type name to factory, to raw memory, to copy
 * construction, and a missing factory ends in a FactoryExc.
 */
#include "corva/Factory.h"

#include <cstdio>

#include "corva/Throw.h"

namespace corva {

FactoryExc::FactoryExc(const std::string& name, int v) : factory_name(name), value(v) {}

FactoryExc::FactoryExc(const std::string& name, const char* text)
    : Exception(text), factory_name(name) {}

void FactoryExc::default_message(char* buffer) const {
  // The limit equals Exception::message_size, so a longer name is cut and the text still ends in a
  // terminator.
  std::snprintf(buffer, 2048, "Factory<%s> not found", factory_name.c_str());
}

// The reported locations are the fixed ones of these throw sites, whatever
// the layout of this file.
void throw_factory_exception(const std::string& name) {
  raise(SourceLocation{"src/corva/AbstractFactory.cpp", 306, "corva::throw_factory_exception"}, FactoryExc(name));
}

void throw_factory_exception(const char* name) {
  raise(SourceLocation{"src/corva/AbstractFactory.cpp", 301, "corva::throw_factory_exception"},
        FactoryExc(name ? name : ""));
}

FactoryMap& factory_map() {
  // Never deleted: static factories leave it during exit in any order.
  static FactoryMap* map = new FactoryMap;
  return *map;
}

void AbstractFactory::register_name(const std::string& name) {
  FactoryMap& map = factory_map();
  name_ = name;
  auto found = map.find(name);
  if (found == map.end()) {
    shadowed_ = nullptr;
    map.emplace(name, this);
  } else {
    shadowed_ = found->second;
    found->second = this;
  }
}

AbstractFactory::~AbstractFactory() {
  if (name_.empty()) return;
  FactoryMap& map = factory_map();
  if (shadowed_)
    map[name_] = shadowed_;
  else
    map.erase(name_);
}

namespace {

AbstractFactory* look_up(const std::string& name) {
  FactoryMap& map = factory_map();
  auto found = map.find(name);
  return found == map.end() ? nullptr : found->second;
}

// Namespace spellings of names written by older versions.
const char* const aliases[][2] = {
    {"windows::", "win::"},     {"graphics::", "g::"}, {"mathematics::", "math::"},
    {"scene_graph::", "sg::"}, {"direct3d::", "d3d::"},
};

}  // namespace

AbstractFactory* find_factory(const std::string& name) {
  // The exact name wins, so a factory registered under an old spelling is still found.
  if (AbstractFactory* found = look_up(name)) return found;
  std::string changed = name;
  bool replaced = false;
  for (const auto& alias : aliases) {
    const std::string from = alias[0], to = alias[1];
    // The search resumes behind the inserted text, so the new spelling is not scanned again:
    // "windows::A<graphics::B>" becomes "win::A<g::B>".
    for (std::size_t at = changed.find(from); at != std::string::npos;
         at = changed.find(from, at + to.size())) {
      changed.replace(at, from.size(), to);
      replaced = true;
    }
  }
  // With nothing replaced, a second lookup would only repeat the first.
  return replaced ? look_up(changed) : nullptr;
}

AbstractFactory* find_factory(const char* name) { return find_factory(std::string(name ? name : "")); }

void* deep_copy_object(const void* source, const std::type_info& type, CopyTable& copies,
                       AbstractFactory** maker) {
  const char* type_name = readable_type_name(type);
  AbstractFactory* factory = find_factory(type_name);
  if (!factory) throw_factory_exception(type_name);
  void* memory = factory->allocate();
  if (!memory) throw_factory_exception(factory->name());
  copies[source] = memory;
  try {
    factory->uninitialized_copy(memory, source);
  } catch (...) {
    // No object exists when its copy constructor throws, so the entry is dropped and the memory
    // freed without a destructor call.
    copies.erase(source);
    ::operator delete(memory);
    throw;
  }
  if (maker) *maker = factory;
  return memory;
}

}  // namespace corva
