#pragma once
// Binary object streams: the state shared by input and output streams, their
// primitive reads and writes, and the records of stored objects.
//
// All multi-byte values are little-endian. Every length and count read from a
// stream is checked against the bytes that remain in it, so a damaged stream
// fails instead of allocating without bound.

#include <cstddef>
#include <cstdint>
#include <ios>
#include <memory>
#include <set>
#include <streambuf>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "corva/Exception.h"
#include "corva/io/Object.h"
#include "corva/io/StreamBufEx.h"

namespace corva {

class AbstractFactory;
class PtrRefs;

namespace io {

class Registry;
class Registry1;

namespace stream {
class BoostRegistry;
}

// Raised for the state bits in a stream's exception mask.
class Failure : public Exception {
 public:
  Failure() = default;
  explicit Failure(const char* text) : Exception(text && *text ? text : "i/o error") {}
  explicit Failure(const std::string& text) : Failure(text.c_str()) {}
  explicit Failure(const ErrorInfo& info) : Exception(info) {}
};

// Raised by readers of versioned data blocks that meet a newer version.
class IOVersionException : public Exception {
 public:
  using Exception::Exception;
};

// Throws IOVersionException when `version` is above `highest`.
void check_block_version(std::uint32_t version, std::uint32_t highest, const char* block_name);

using KeptShared = std::set<boost::shared_ptr<void>>;

class Stream {
 public:
  // State bits.
  static constexpr int bad = 1;      // no buffer, the buffer raised, or a body length mismatch
  static constexpr int eof = 2;      // a read came short
  static constexpr int fail = 4;     // an operation failed; reads and writes are refused
  static constexpr int skipped = 8;  // an object of an unknown kind was skipped
  // Option bits.
  static constexpr int body_lengths = 2;

  Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  virtual std::string description() const { return std::string(); }
  virtual ~Stream();

  void init(std::streambuf* buffer, Registry* registry = nullptr);
  void ensure_registry();
  void set_registry(Registry* registry);
  void detach();

  stream::BoostRegistry& boost_registry();
  KeptShared& kept_shared_set();

  // Raises Failure with `info` (or "i/o error") inside a description that
  // names the stream.
  [[noreturn]] void throw_failure_(const ErrorInfo* info);

  int rdstate() const { return state_; }
  // No bit but `skipped` is set.
  bool good() const { return (state_ & ~skipped) == 0; }
  bool failed() const { return (state_ & fail) != 0; }
  // Adds state bits (`bad` as well without a buffer) and raises the failure
  // when the state then shares a bit with the mask.
  void setstate(int bits);
  // Replaces the state (keeping `bad` without a buffer) and checks the mask.
  void clear(int bits = 0);
  // Adds state bits (and `bad` without a buffer) without checking the mask.
  void add_state_unchecked(int bits) { add_state(bits); }
  int exceptions() const { return exceptions_; }
  // Sets the mask and raises the failure when a set bit is in it.
  void exceptions(int mask);
  int options() const { return options_; }
  void set_options(int options) { options_ = options; }

  std::streambuf* rdbuf() const { return buffer_; }
  StreamBufEx* rdbuf_ex() const { return buffer_ex_; }
  Registry* registry() const { return registry_; }

  // The last resort naming the stream in failure texts.
  std::string name;

 protected:
  // Adds bits without checking the mask.
  void add_state(int bits) { state_ |= bits | (buffer_ ? 0 : bad); }
  void check_mask() {
    if (state_ & exceptions_) throw_failure_(nullptr);
  }
  void release_tables();
  // Sets the state and mask without checking.
  void set_raw_state(int state, int mask) {
    state_ = state;
    exceptions_ = mask;
  }
  // Plain initialisation on a buffer that is not a StreamBufEx.
  void init_plain(std::streambuf* buffer, Registry* registry);
  virtual void on_tables_released() {}

 private:
  std::streambuf* buffer_ = nullptr;
  StreamBufEx* buffer_ex_ = nullptr;
  Registry* registry_ = nullptr;
  bool owns_registry_ = false;
  int state_ = bad;
  int exceptions_ = 0;
  int options_ = body_lengths;
  std::unique_ptr<stream::BoostRegistry> boost_registry_;
  std::unique_ptr<KeptShared> kept_shared_;
};

// What the registry found in a record header.
struct Loaded {
  Object* object = nullptr;             // a stored object, or none
  void* block = nullptr;                // what the factory made (the raw block for raw records)
  const std::type_info* type = nullptr; // the block's type as its maker gave it
  bool raw = false;                     // made by a raw record
};

struct ObjectHeader {
  bool known = false;                    // the key was read before
  Loaded found;                          // a known key's entry
  AbstractFactory* factory = nullptr;    // in: the caller's factory; out: the one to use
  std::string factory_name;              // the name read for a new object
};

class IStream : public virtual Stream {
 public:
  IStream();
  explicit IStream(std::streambuf* buffer, Registry* registry = nullptr);
  ~IStream() override;

  void init(std::streambuf* buffer, Registry* registry = nullptr);
  // Initialises on a plain buffer (failures name it by its type).
  void init_plain(std::streambuf* buffer, Registry* registry = nullptr);
  void reset();

  // Reads exactly `count` bytes; refused (fail) on a stream that is not good.
  std::size_t read(void* buffer, std::size_t count);
  // Reads up to `count` bytes; fail only when nothing came.
  std::size_t read_some(void* buffer, std::size_t count);
  std::size_t read_checked(void* buffer, std::size_t count);

  // Little-endian values; on failure the target keeps its value.
  bool read_1(std::uint8_t& value);
  bool read_1(std::int8_t& value);
  bool read_1(char& value);
  bool read_1(bool& value);  // any byte but 0 is true
  bool read_4(std::uint32_t& value);
  bool read_4(std::int32_t& value);
  bool read_4(float& value);
  bool read_8(std::uint64_t& value);
  bool read_8(std::int64_t& value);
  bool read_8(double& value);

  std::streampos tellg();
  std::streampos seekg(std::streampos position);
  bool skip(std::uint32_t count);
  bool skip_block();

  // The bytes left before the end of the buffer; -1 when it cannot tell.
  std::int64_t remaining();
  // Fails the stream (as a short read) unless `count` bytes remain.
  bool check_remaining(std::uint64_t count);

  void read_header();
  // Reads an object record. With a factory, that factory makes a new object
  // whatever name the record carries.
  Object* read_object(AbstractFactory* factory = nullptr);
  // The same, accepting only objects for which `accepts` is true: a new
  // object of another kind is destroyed before its body is read, and any
  // other kind fails the stream.
  using KindCheck = bool (*)(const Object*);
  Object* read_object(AbstractFactory* factory, KindCheck accepts);
  Object* load_object(AbstractFactory* factory, std::uint32_t key);
  // Reads a raw record: a block made by the factory (or plain memory, to be
  // released with free_raw) holding the stored bytes.
  void* read_raw(AbstractFactory* factory = nullptr);
  void* read_raw_body(AbstractFactory* factory, std::uint32_t key);

  // Whether the last object record read carried a new object.
  bool last_object_was_new() const { return last_new_; }
  // Destroys an object that the last record made and nobody took, and forgets
  // its key.
  void discard_new_object(Object* object);
  // Forgets the key of a raw block that is being released.
  void forget_raw(void* block);

  // Count blocks taken by counted pointers read from this stream, by object.
  // The stream keeps a weak reference on each until it is reset, so a key
  // never leads to a block that is gone.
  PtrRefs* counted_block(const void* object) const;
  void note_counted(const void* object, PtrRefs* block);
  bool object_alive(const Object* object) const;

  std::int64_t header_size = 0;

  // Objects nested deeper than this fail the stream.
  static constexpr int max_depth = 1024;

 protected:
  void on_tables_released() override;

 private:
  bool refuse();
  void clear_own_fields();
  std::size_t raw_read(void* buffer, std::size_t count, bool exact);
  // Reads a record header (the registry is made when missing); true when a
  // new object's body follows.
  bool read_record_header(ObjectHeader& header, std::uint32_t& key);
  Object* read_object_impl(AbstractFactory* factory, KindCheck accepts, bool* fresh);
  Object* load_checked(AbstractFactory* factory, std::uint32_t key, KindCheck accepts);

  std::unique_ptr<Registry1> legacy_registry_;
  std::int64_t end_ = -2;  // absolute end of the buffer; -2 not known yet, -1 unknown
  bool last_new_ = false;
  int depth_ = 0;
  std::unordered_map<const void*, PtrRefs*> counted_;
};

class OStream : public virtual Stream {
 public:
  OStream();
  explicit OStream(std::streambuf* buffer, Registry* registry = nullptr);
  ~OStream() override;

  void init(std::streambuf* buffer, Registry* registry = nullptr);
  void reset();

  bool write(const void* data, std::size_t count);
  bool write_1(std::uint8_t value);
  bool write_1(bool value) { return write_1(static_cast<std::uint8_t>(value ? 1 : 0)); }
  bool write_4(std::uint32_t value);
  bool write_4(std::int32_t value) { return write_4(static_cast<std::uint32_t>(value)); }
  bool write_4(float value);
  bool write_8(std::uint64_t value);
  bool write_8(std::int64_t value) { return write_8(static_cast<std::uint64_t>(value)); }
  bool write_8(double value);

  std::streampos tellp();
  std::streampos seekp(std::streampos position);

  void write_header();
  // Writes an object record; a unique object is stored in full every time.
  void write_object(const Object* object, const char* factory_name, bool unique = false);
  void write_object(const Object* object, const std::string& factory_name, bool unique = false) {
    write_object(object, factory_name.c_str(), unique);
  }
  // Writes a raw record of `size` bytes at `data`.
  void write_typed(const void* data, std::size_t size, const char* type_name, bool unique = false);

  std::int64_t header_size = 0;

 private:
  bool write_checked(const void* data, std::size_t count);
};

// Releases a block that read_raw made without a factory.
void free_raw(void* block);

// The check of one object body's declared length.
class ObjectBlock {
 public:
  ObjectBlock(IStream& stream, std::uint32_t length, const std::string& factory_name);
  void check_end();

 private:
  IStream& stream_;
  bool passed_ = false;
  std::streampos start_;
  std::uint32_t length_;
  std::string name_;
};

// Reads `length` bytes into `bytes`; fails the stream (as a short read) when
// fewer remain.
bool read_bytes(IStream& stream, std::string& bytes, std::uint32_t length);

// Strings: a u32 length, then the bytes. A stored length of 0xFFFFFFFF reads
// as the empty string.
bool read_string(IStream& stream, std::string& text);
void write_buffer(OStream& stream, const void* data, std::size_t count);
inline void write_string(OStream& stream, const std::string& text) {
  write_buffer(stream, text.data(), text.size());
}

// Counts of containers: a u32; on reading, 0xFFFFFFFE is followed by the real
// count. A count above the bytes that remain fails the stream.
bool read_count(IStream& stream, std::uint32_t& count);
inline void write_count(OStream& stream, std::size_t count) {
  stream.write_4(static_cast<std::uint32_t>(count));
}

template <class Container>
void write_string_list(OStream& stream, const Container& texts) {
  stream.write_4(static_cast<std::uint32_t>(texts.size()));
  for (const std::string& text : texts) {
    write_string(stream, text);
    if (stream.failed()) break;
  }
}
inline void write_string_vector(OStream& stream, const std::vector<std::string>& texts) {
  write_string_list(stream, texts);
}
inline void write_string_set(OStream& stream, const std::set<std::string>& texts) {
  write_string_list(stream, texts);
}
bool read_string_vector(IStream& stream, std::vector<std::string>& texts);
bool read_string_set(IStream& stream, std::set<std::string>& texts);

template <class T>
bool is_kind(const Object* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// Reads an object record and checks that the object is a T; a wrong kind
// fails the stream and gives none.
template <class T>
T* read_object_as(IStream& stream, AbstractFactory* factory = nullptr) {
  return static_cast<T*>(stream.read_object(factory, &is_kind<T>));
}

bool reject_wrong_kind(IStream& stream, const Object* object);

}  // namespace io
}  // namespace corva
