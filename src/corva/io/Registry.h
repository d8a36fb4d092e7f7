#pragma once
// The identity tables of one object stream and the parts of an object record
// that depend on them: the record header with its key, and the reference to
// the object's factory.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "corva/Exception.h"
#include "corva/io/Stream.h"

namespace corva {

class AbstractFactory;

namespace io {

class InvalidFactoryNameLengthError : public ErrorInfo {
 public:
  explicit InvalidFactoryNameLengthError(int length) : length(length) {}
  int format(char* out, int size) const override;
  int length;
};

class InvalidFactoryIdError : public ErrorInfo {
 public:
  InvalidFactoryIdError(int id, int count) : id(id), count(count) {}
  int format(char* out, int size) const override;
  int id;
  int count;
};

class Registry {
 public:
  virtual ~Registry() = default;
  virtual void reset() {
    clear_objects();
    clear_factories();
  }
  virtual void clear_objects() = 0;
  virtual void clear_factories() = 0;
  // Writes the record header; true when the body must follow. `raw` keeps
  // the identities of raw blocks apart from those of objects.
  virtual bool write_object_header(OStream& stream, const void* object, const char* factory_name,
                                   bool unique, bool raw) = 0;
  // Reads the record header; true when a new object's body follows.
  virtual bool read_object_header(IStream& stream, ObjectHeader& header, std::uint32_t& key) = 0;
  virtual void register_loaded(const Loaded& entry, std::uint32_t key) = 0;
  virtual void unregister_loaded(std::uint32_t key) = 0;
  virtual bool skip_object_header(IStream& stream) = 0;
  virtual bool write_factory(OStream& stream, const char* name) = 0;
  virtual AbstractFactory* read_factory(IStream& stream, bool log_unknown, std::string* name) = 0;

  // The key under which an object read earlier was registered; 0 for none.
  virtual std::uint32_t key_of(const void* object) const = 0;
};

class BasicRegistry : public Registry {
 public:
  void clear_objects() override;
  void clear_factories() override;
  bool write_object_header(OStream& stream, const void* object, const char* factory_name,
                           bool unique, bool raw) override;
  bool read_object_header(IStream& stream, ObjectHeader& header, std::uint32_t& key) override;
  void register_loaded(const Loaded& entry, std::uint32_t key) override;
  void unregister_loaded(std::uint32_t key) override;
  bool skip_object_header(IStream& stream) override;
  std::uint32_t key_of(const void* object) const override;

  int key_size = 4;

 protected:
  // Reads a name of `length` bytes and finds its factory.
  AbstractFactory* read_factory_name(IStream& stream, std::uint32_t length, bool log_unknown,
                                     std::string* name);
  AbstractFactory* factory_by_id(IStream& stream, std::uint32_t id);
  // Writes the reference to a factory name: a name used before as its id, a
  // new one as its length and bytes. The current encoding puts a 0 before a
  // new name, the legacy one a 0 before an id.
  bool write_factory_reference(OStream& stream, const char* name, bool zero_before_id);
  // Enters a written name; its id.
  int enter_written(const char* name);
  int written_id(const char* name) const;

  std::unordered_map<std::uint32_t, Loaded> loaded_objects;
  std::vector<AbstractFactory*> loaded_factories;
  // Keys given to the objects and raw blocks written so far; keys count per
  // stream from 2 (0 is no object, 1 a unique one).
  std::unordered_map<const void*, std::uint32_t> written_keys;
  std::unordered_map<const void*, std::uint32_t> written_raw_keys;
  std::uint32_t next_key = 2;
  std::unordered_map<std::string, int> written_factories;

 private:
  bool read_code_and_key(IStream& stream, std::uint32_t& key);
};

// The current encoding: a new name is 0, its length and its bytes; a name
// used before is its id.
class Registry2 : public BasicRegistry {
 public:
  bool write_factory(OStream& stream, const char* name) override;
  AbstractFactory* read_factory(IStream& stream, bool log_unknown, std::string* name) override;
};

// The legacy encoding: a new name is its length and bytes; a name used
// before is 0 and its id.
class Registry1 : public BasicRegistry {
 public:
  bool write_factory(OStream& stream, const char* name) override;
  AbstractFactory* read_factory(IStream& stream, bool log_unknown, std::string* name) override;
};

}  // namespace io
}  // namespace corva
