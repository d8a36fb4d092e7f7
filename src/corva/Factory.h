#pragma once
// Factories registered by class name. Object streams store the kind of each
// object by name and make it again through the factory registered under it.

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "corva/Exception.h"
#include "corva/RefPtr.h"
#include "corva/TypeName.h"
#include "corva/io/Object.h"

namespace corva {

class FactoryExc : public Exception {
 public:
  explicit FactoryExc(const std::string& name, int value = 0);
  // A failure with its own text instead of the "not found" one.
  FactoryExc(const std::string& name, const char* text);

  std::string factory_name;
  int value = 0;

 protected:
  void default_message(char* buffer) const override;
};

[[noreturn]] void throw_factory_exception(const std::string& name);
[[noreturn]] void throw_factory_exception(const char* name);

class AbstractFactory {
 public:
  AbstractFactory() = default;
  AbstractFactory(const AbstractFactory&) = delete;
  AbstractFactory& operator=(const AbstractFactory&) = delete;

  // Leaves the factory map; a shadowed factory answers to the name again.
  virtual ~AbstractFactory();
  // Raw memory for one object of the factory's kind.
  virtual void* allocate() = 0;
  // Destroys an object this factory made (nothing for none).
  virtual void destroy(void* object) = 0;
  virtual void* create() = 0;
  // Copy-constructs the source (an object of the factory's kind) in memory.
  virtual void* uninitialized_copy(void* memory, const void* source) = 0;
  // The stored object interface of something this factory made, or none.
  virtual io::Object* to_object(void* made) const { (void)made; return nullptr; }
  // Releases something `create` made that was never handed out.
  virtual void discard(void* made) { destroy(made); }
  // Takes the bytes of a raw record into a block this factory made; false
  // when the block cannot hold them.
  virtual bool accept_raw(void* block, const void* bytes, std::size_t size) {
    if (!block || size != raw_size || raw_size == 0) return false;
    std::memcpy(block, bytes, size);
    return true;
  }

  void register_name(const std::string& name);
  const std::string& name() const { return name_; }

  // The type of what `create` makes; raw blocks read back through a key are
  // checked against it.
  const std::type_info* made_type = nullptr;
  // The byte size of a raw record this factory's blocks hold (0: none).
  std::size_t raw_size = 0;

 private:
  std::string name_;
  AbstractFactory* shadowed_ = nullptr;
};

using FactoryMap = std::unordered_map<std::string, AbstractFactory*>;
FactoryMap& factory_map();

AbstractFactory* find_factory(const std::string& name);
AbstractFactory* find_factory(const char* name);

// Makes objects of the class T. Stored classes register one static instance
// under their readable type name.
template <class T, int Policy = 3>
class Factory : public AbstractFactory {
 public:
  Factory() { made_type = &typeid(T); if (std::is_trivially_copyable<T>::value) raw_size = sizeof(T); }
  explicit Factory(const std::string& name) : Factory() { register_name(name); }

  void* allocate() override { return ::operator new(sizeof(T), std::nothrow); }
  void destroy(void* object) override { delete static_cast<T*>(object); }
  void* create() override { return new T(); }
  void* uninitialized_copy(void* memory, const void* source) override {
    if (!memory) return nullptr;
    return new (memory) T(*static_cast<const T*>(source));
  }
  io::Object* to_object(void* made) const override {
    if constexpr (std::is_base_of<io::Object, T>::value)
      return made ? static_cast<io::Object*>(static_cast<T*>(made)) : nullptr;
    else
      return nullptr;
  }
};

class RefsIoFactoryBase : public AbstractFactory {
 public:
  // The object counted by the block `strong` (the address of its strong
  // count), when this factory's kind of block made it.
  virtual const void* counted_object(void* strong) const = 0;
};

// Makes count blocks for one existing object; used when counted pointers are
// read back from a stream. Never registered.
template <class T>
class RefsIoFactory : public RefsIoFactoryBase {
 public:
  using Refs = PtrRefsImpl<T*, CheckedDeleter<T>>;

  explicit RefsIoFactory(T* counted) : object(counted) {
    made_type = &typeid(Refs);
    raw_size = 4;
  }

  void* allocate() override { return ::operator new(sizeof(Refs), std::nothrow); }
  // Releases a count block as a counted pointer does.
  void destroy(void* strong) override {
    if (!strong) return;
    PtrRefs* refs = PtrRefs::from_strong(static_cast<int*>(strong));
    if (--refs->strong <= 0) refs->dispose();
    if (--refs->weak <= 0) refs->destroy();
  }
  void* create() override { return (new Refs(object, 0))->strong_address(); }
  // A block nobody took is deleted without touching the counted object.
  void discard(void* strong) override {
    if (strong) PtrRefs::from_strong(static_cast<int*>(strong))->destroy();
  }
  void* uninitialized_copy(void*, const void*) override {
    throw FactoryExc(name(), "c::Factory::uninitialized_copy(): The factory does not support this method.");
  }
  // The stored count is never taken over: a new block starts with no
  // references, whatever the stream held.
  bool accept_raw(void* block, const void*, std::size_t size) override {
    return block && size == raw_size;
  }
  const void* counted_object(void* strong) const override {
    return static_cast<Refs*>(PtrRefs::from_strong(static_cast<int*>(strong)))->object;
  }

  T* object;
};

// Deep copies: source address -> copy, for the objects copied so far.
using CopyTable = std::unordered_map<const void*, void*>;

// Copies the object at `source` (the address of its complete object, of the
// dynamic type `type`) through the factory registered under its type name,
// and records the pair in `copies`. Returns the copy's complete object.
void* deep_copy_object(const void* source, const std::type_info& type, CopyTable& copies,
                       AbstractFactory** maker = nullptr);

template <class T>
T* deep_copy_object(const T& source, CopyTable& copies) {
  AbstractFactory* maker = nullptr;
  void* copy = deep_copy_object(dynamic_cast<const void*>(&source), typeid(source), copies, &maker);
  T* result = dynamic_cast<T*>(maker->to_object(copy));
  if (!result) {
    copies.erase(dynamic_cast<const void*>(&source));
    maker->destroy(copy);
    throw_factory_exception(maker->name());
  }
  return result;
}

}  // namespace corva
