/*
 * Moves little-endian values, strings and raw bytes between a std::streambuf and memory, and keeps
 * the error state and the tables that object records rely on. Reads end in raw_read and writes in
 * write_checked, which loop over the buffer and turn a short transfer into state bits; setstate
 * then checks the exception mask. A stream deletes its registry only if ensure_registry created
 * it, and releases its own tables before changing buffer or registry. IStream also holds weak
 * counts on counted blocks and caches the end position, so that lengths beyond it are refused
 * before memory is allocated.
 */
#include "corva/io/Stream.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "corva/Allocator.h"
#include "corva/Factory.h"
#include "corva/RefPtr.h"
#include "corva/Throw.h"
#include "corva/TypeName.h"
#include "corva/io/BoostRegistry.h"
#include "corva/io/Channels.h"
#include "corva/io/Registry.h"
#include "corva/RefPtrIo.h"

namespace corva {
namespace io {

namespace {

namespace stream_cpp {
const std::streampos invalid_position = std::streampos(std::streamoff(-1));

bool is_valid(const std::streampos& position) { return position != invalid_position; }
}  // namespace stream_cpp

void store_u32(unsigned char* b, std::uint32_t v) {
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
  b[2] = static_cast<unsigned char>(v >> 16);
  b[3] = static_cast<unsigned char>(v >> 24);
}

// Byte runs longer than this are read piece by piece when the stream cannot
// tell how many bytes remain.
constexpr std::size_t read_piece = 4096;

}  // namespace

// With a highest version of 3, versions 0 to 3 pass and 4 throws. A null block_name is shown as
// empty text.
void check_block_version(std::uint32_t version, std::uint32_t highest, const char* block_name) {
  if (version <= highest) return;
  std::string text = "Attempt to load a newer version (" + std::to_string(version) + ") of io-block " +
                     (block_name ? block_name : "") +
                     ". The maximum supported loadable version: " + std::to_string(highest);
  throw IOVersionException(text);
}

// ---------------------------------------------------------------------------
// Stream

Stream::Stream() = default;

Stream::~Stream() {
  boost_registry_.reset();
  kept_shared_.reset();
  if (owns_registry_) delete registry_;
}

void Stream::release_tables() {
  on_tables_released();
  boost_registry_.reset();
  kept_shared_.reset();
}

void Stream::init(std::streambuf* buffer, Registry* registry) {
  init_plain(buffer, registry);
  buffer_ex_ = dynamic_cast<StreamBufEx*>(buffer);
}

void Stream::init_plain(std::streambuf* buffer, Registry* registry) {
  release_tables();
  buffer_ = buffer;
  buffer_ex_ = nullptr;
  // A stream without a buffer starts out bad, and clear() keeps it so.
  state_ = buffer ? 0 : bad;
  options_ = body_lengths;
  exceptions_ = 0;
  if (owns_registry_) delete registry_;
  registry_ = registry;
  owns_registry_ = false;
}

// Creates the current encoding on demand. This is the one place that makes the stream the owner of
// its registry; one passed in stays with the caller.
void Stream::ensure_registry() {
  if (registry_) return;
  registry_ = new Registry2;
  owns_registry_ = true;
}

void Stream::set_registry(Registry* registry) {
  // Passing the present registry again changes nothing, not even its ownership.
  if (registry == registry_) return;
  release_tables();
  if (owns_registry_) delete registry_;
  registry_ = registry;
  owns_registry_ = false;
}

// Empties the registry but keeps it attached, so keys and factory ids start afresh for the next
// use.
void Stream::detach() {
  release_tables();
  if (registry_) registry_->reset();
}

stream::BoostRegistry& Stream::boost_registry() {
  if (!boost_registry_) boost_registry_.reset(new stream::BoostRegistry);
  return *boost_registry_;
}

KeptShared& Stream::kept_shared_set() {
  if (!kept_shared_) kept_shared_.reset(new KeptShared);
  return *kept_shared_;
}

void Stream::setstate(int bits) {
  add_state(bits);
  check_mask();
}

void Stream::clear(int bits) {
  state_ = bits | (buffer_ ? 0 : bad);
  check_mask();
}

// Throws at once if the state already holds a bit named in the new mask.
void Stream::exceptions(int mask) {
  exceptions_ = mask;
  check_mask();
}

void Stream::throw_failure_(const ErrorInfo* info) {
  TextualErrorInfo fallback("i/o error");
  const ErrorInfo* inner = info;
  // The caller's error comes first, then a system error kept by the buffer, and last the general
  // text.
  if (!inner && buffer_ex_) {
    // A read or write the system refused (a full disk ...) gives its words.
    const auto* system = dynamic_cast<const SystemErrorInfo*>(buffer_ex_->error_info());
    if (system && system->code != 0) inner = system;
  }
  if (!inner) inner = &fallback;
  ErrorInfo wrapper;
  wrapper.inner = inner;
  std::string context;
  // A context already given by the inner error is left alone. Otherwise the wrapper names the
  // buffer, or its type if it is no StreamBufEx, or the stream's own name if there is no buffer.
  if (!inner->context || !*inner->context) {
    if (buffer_ex_)
      context = buffer_ex_->name();
    else if (buffer_)
      context = readable_type_name(typeid(*buffer_));
    else
      context = name;
    wrapper.context = context.c_str();
  }
  raise(SourceLocation{"src/corva/stream.cpp", 75, "corva::io::Stream::throw_failure_"}, Failure(wrapper));
}

// ---------------------------------------------------------------------------
// IStream

IStream::IStream() = default;

IStream::IStream(std::streambuf* buffer, Registry* registry) { init(buffer, registry); }

IStream::~IStream() {
  // Called directly because set_registry returns early when no registry is set. It has to happen
  // here, as counted_ is gone by the time the base destructor runs.
  on_tables_released();
  set_registry(nullptr);
}

void IStream::init(std::streambuf* buffer, Registry* registry) {
  Stream::init(buffer, registry);
  clear_own_fields();
}

void IStream::init_plain(std::streambuf* buffer, Registry* registry) {
  Stream::init_plain(buffer, registry);
  clear_own_fields();
}

void IStream::clear_own_fields() {
  legacy_registry_.reset();
  header_size = 0;
  // -2 means the end has not been looked for, -1 that it cannot be found, and any other value is
  // the end offset.
  end_ = -2;
  last_new_ = false;
  depth_ = 0;
}

void IStream::reset() {
  detach();
  header_size = 0;
  end_ = -2;
}

// Gives back the weak counts taken by note_counted and destroys a block whose last count this was.
// Clearing the map afterwards makes a second call harmless.
void IStream::on_tables_released() {
  for (auto& entry : counted_) {
    PtrRefs* refs = entry.second;
    if (--refs->weak <= 0) refs->destroy();
  }
  counted_.clear();
}

PtrRefs* IStream::counted_block(const void* object) const {
  auto found = counted_.find(object);
  return found == counted_.end() ? nullptr : found->second;
}

void IStream::note_counted(const void* object, PtrRefs* block) {
  // One weak count per object is enough; a repeat must not add another, since only one is given
  // back.
  if (!object || !block || counted_.count(object)) return;
  ++block->weak;
  counted_.emplace(object, block);
}

// The weak count held on the block keeps it readable after the object has died. An object with no
// noted block counts as alive.
bool IStream::object_alive(const Object* object) const {
  PtrRefs* refs = counted_block(object);
  return !refs || refs->strong > 0;
}

bool IStream::refuse() {
  if (good()) return false;
  setstate(fail);
  return true;
}

// With 10 bytes wanted and 4 left, both modes return 4, but an exact read sets eof and fail while
// the other sets only eof. Getting nothing at all is a failure in both.
std::size_t IStream::raw_read(void* buffer, std::size_t count, bool exact) {
  if (count == 0) return 0;
  std::streambuf* buf = rdbuf();
  if (!buf) {
    setstate(fail);
    return 0;
  }
  std::size_t got = 0;
  try {
    char* out = static_cast<char*>(buffer);
    while (got < count) {
      // Pieces of at most 1 GiB keep the count within std::streamsize even where that has 32 bits.
      std::streamsize piece = static_cast<std::streamsize>(
          std::min<std::size_t>(count - got, 1u << 30));
      std::streamsize n = buf->sgetn(out + got, piece);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  } catch (...) {
    // add_state leaves the mask unchecked, so the buffer's own exception goes on instead of being
    // replaced by a Failure.
    add_state(bad | fail);
    throw;
  }
  if (got < count) {
    if (exact || got == 0)
      setstate(eof | fail);
    else
      setstate(eof);
  }
  return got;
}

std::size_t IStream::read(void* buffer, std::size_t count) {
  if (refuse()) return 0;
  return raw_read(buffer, count, true);
}

std::size_t IStream::read_some(void* buffer, std::size_t count) {
  if (refuse()) return 0;
  return raw_read(buffer, count, false);
}

std::size_t IStream::read_checked(void* buffer, std::size_t count) { return read_some(buffer, count); }

namespace {

// Reads a little-endian value of sizeof(T) bytes into `value`; on failure
// `value` keeps what it held.
template <class T>
bool read_le(IStream& stream, T& value) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "values of 1, 4 or 8 bytes");
  unsigned char b[sizeof(T)];
  if (stream.read(b, sizeof b) != sizeof b) return false;
  using Bits = typename std::conditional<sizeof(T) == 8, std::uint64_t, std::uint32_t>::type;
  Bits bits = 0;
  // Goes from the last byte to the first, which makes the result independent of the host's byte
  // order: 01 02 00 00 gives 0x0201, or 513.
  for (std::size_t i = sizeof b; i-- > 0;) bits = static_cast<Bits>(bits << 8 | b[i]);
  if constexpr (sizeof(T) == 1)
    value = static_cast<T>(bits);  // a bool is true for any byte but 0
  else
    std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace

bool IStream::read_1(std::uint8_t& value) { return read_le(*this, value); }
bool IStream::read_1(std::int8_t& value) { return read_le(*this, value); }
bool IStream::read_1(char& value) { return read_le(*this, value); }
bool IStream::read_1(bool& value) { return read_le(*this, value); }
bool IStream::read_4(std::uint32_t& value) { return read_le(*this, value); }
bool IStream::read_4(std::int32_t& value) { return read_le(*this, value); }
bool IStream::read_4(float& value) { return read_le(*this, value); }
bool IStream::read_8(std::uint64_t& value) { return read_le(*this, value); }
bool IStream::read_8(std::int64_t& value) { return read_le(*this, value); }
bool IStream::read_8(double& value) { return read_le(*this, value); }

std::streampos IStream::tellg() {
  if (!rdbuf() || failed()) return stream_cpp::invalid_position;
  return rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
}

std::streampos IStream::seekg(std::streampos position) {
  if (!rdbuf() || failed() || !stream_cpp::is_valid(position)) return stream_cpp::invalid_position;
  return rdbuf()->pubseekpos(position, std::ios_base::in);
}

std::int64_t IStream::remaining() {
  if (!rdbuf() || failed()) return -1;
  std::streambuf* buf = rdbuf();
  const auto cur = std::ios_base::cur;
  const auto in = std::ios_base::in;
  if (end_ == -2) {
    // Found once, with relative seeks only (some buffers have no others).
    end_ = -1;
    std::streampos here = buf->pubseekoff(0, cur, in);
    if (!stream_cpp::is_valid(here)) return -1;
    std::streampos end = buf->pubseekoff(0, std::ios_base::end, in);
    if (!stream_cpp::is_valid(end)) return -1;
    // At offset 100 of 500 bytes, back is -400, and seeking that far from the end returns to 100.
    // If it does not, the read position is lost and the stream fails.
    const std::streamoff back = std::streamoff(here) - std::streamoff(end);
    if (back != 0 && buf->pubseekoff(back, cur, in) != here) {
      setstate(fail);
      return -1;
    }
    end_ = std::streamoff(end);
  }
  if (end_ < 0) return -1;
  std::streampos here = buf->pubseekoff(0, cur, in);
  if (!stream_cpp::is_valid(here)) return -1;
  // Measured against the cached end, so bytes added later do not count until init or reset. A
  // position beyond that end gives 0 and not a negative number, which would mean unknown.
  return std::max<std::int64_t>(0, end_ - std::streamoff(here));
}

bool IStream::check_remaining(std::uint64_t count) {
  if (!good()) {
    setstate(fail);
    return false;
  }
  std::int64_t left = remaining();
  // An unknown remainder passes, so callers must still handle a short read after a true result.
  if (left >= 0 && count > static_cast<std::uint64_t>(left)) {
    setstate(eof | fail);
    return false;
  }
  return true;
}

bool IStream::skip(std::uint32_t count) {
  if (!(options() & body_lengths)) {
    io_error_channel().line() << "Failed to skip object." << std::endl;
    setstate(fail);
    return false;
  }
  // This value marks a body whose length was not recorded, not a real distance.
  if (count == 0xFFFFFFFFu) {
    io_error_channel().line() << "Data length is not available for skipping." << std::endl;
    setstate(fail);
    return false;
  }
  std::int64_t left = remaining();
  std::streampos moved = stream_cpp::invalid_position;
  // The length is compared first because some buffers accept a seek past their end. With an
  // unknown remainder the seek itself has to decide.
  if (rdbuf() && (left < 0 || count <= static_cast<std::uint64_t>(left)))
    moved = rdbuf()->pubseekoff(count, std::ios_base::cur, std::ios_base::in);
  if (!stream_cpp::is_valid(moved)) {
    io_error_channel().line() << "Seek failed while skipping data." << std::endl;
    setstate(fail);
    return false;
  }
  return true;
}

bool IStream::skip_block() {
  std::uint32_t count = 0;
  if (!read_4(count)) return false;
  if (failed()) return false;
  return skip(count);
}

void IStream::discard_new_object(Object* object) {
  if (!object) return;
  if (Registry* reg = registry()) {
    // The entry goes before the object is deleted; otherwise a later reference with the same key
    // would be given a dangling pointer.
    std::uint32_t key = reg->key_of(object);
    if (key) reg->unregister_loaded(key);
  }
  delete object;
}

// Unlike discard_new_object, this drops only the registration and leaves the memory to the caller.
void IStream::forget_raw(void* block) {
  if (!block) return;
  if (Registry* reg = registry()) {
    std::uint32_t key = reg->key_of(block);
    if (key) reg->unregister_loaded(key);
  }
}

void reject_counted_pointer(IStream& stream, const char* why) {
  io_error_channel().line() << "Invalid counted pointer: " << why << "." << std::endl;
  stream.setstate(Stream::fail);
}

// Always false when it returns, so a caller can pass the result straight on.
bool reject_wrong_kind(IStream& stream, const Object* object) {
  io_error_channel().line() << "Object of the wrong kind: "
                            << (object ? readable_type_name(typeid(*object)) : "none") << std::endl;
  stream.setstate(Stream::fail);
  return false;
}

// ---------------------------------------------------------------------------
// OStream

OStream::OStream() = default;

OStream::OStream(std::streambuf* buffer, Registry* registry) { init(buffer, registry); }

OStream::~OStream() = default;

void OStream::init(std::streambuf* buffer, Registry* registry) {
  Stream::init(buffer, registry);
  header_size = 0;
}

void OStream::reset() {
  detach();
  header_size = 0;
}

// Does not look at the stream's state, which write does before calling it. A buffer that takes
// fewer bytes sets eof and fail, and the bytes already taken stay written.
bool OStream::write_checked(const void* data, std::size_t count) {
  if (count == 0) return true;
  std::streambuf* buf = rdbuf();
  if (!buf) {
    setstate(fail);
    return false;
  }
  std::size_t put = 0;
  try {
    const char* in = static_cast<const char*>(data);
    while (put < count) {
      std::streamsize piece = static_cast<std::streamsize>(
          std::min<std::size_t>(count - put, 1u << 30));
      std::streamsize n = buf->sputn(in + put, piece);
      if (n <= 0) break;
      put += static_cast<std::size_t>(n);
    }
  } catch (...) {
    add_state(bad | fail);
    throw;
  }
  if (put < count) {
    setstate(eof | fail);
    return false;
  }
  return true;
}

bool OStream::write(const void* data, std::size_t count) {
  if (count == 0) return true;
  if (!good()) {
    // A stream that is not good writes nothing; only a missing buffer adds bits.
    if (!rdbuf()) setstate(fail);
    return false;
  }
  return write_checked(data, count);
}

bool OStream::write_1(std::uint8_t value) { return write(&value, 1); }

bool OStream::write_4(std::uint32_t value) {
  unsigned char b[4];
  store_u32(b, value);
  return write(b, 4);
}

bool OStream::write_4(float value) {
  std::uint32_t v;
  std::memcpy(&v, &value, 4);
  return write_4(v);
}

bool OStream::write_8(std::uint64_t value) {
  unsigned char b[8];
  // The low half goes first, so that all eight bytes are little-endian, as read_8 expects.
  store_u32(b, static_cast<std::uint32_t>(value));
  store_u32(b + 4, static_cast<std::uint32_t>(value >> 32));
  return write(b, 8);
}

bool OStream::write_8(double value) {
  std::uint64_t v;
  std::memcpy(&v, &value, 8);
  return write_8(v);
}

std::streampos OStream::tellp() {
  if (!rdbuf() || failed()) return stream_cpp::invalid_position;
  return rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
}

std::streampos OStream::seekp(std::streampos position) {
  if (!rdbuf() || failed() || !stream_cpp::is_valid(position)) return stream_cpp::invalid_position;
  return rdbuf()->pubseekpos(position, std::ios_base::out);
}

// Only for blocks obtained from Allocator.
void free_raw(void* block) { Allocator::deallocate(block); }

// ---------------------------------------------------------------------------
// Strings and counts

bool read_bytes(IStream& stream, std::string& bytes, std::uint32_t length) {
  bytes.clear();
  if (!stream.check_remaining(length)) return false;
  // When the stream cannot tell how many bytes remain, memory grows only with
  // the bytes that arrive.
  const std::size_t piece = stream.remaining() >= 0 ? std::size_t(length) : read_piece;
  std::size_t done = 0;
  while (done < length) {
    const std::size_t n = std::min<std::size_t>(length - done, piece);
    bytes.resize(done + n);
    if (stream.read(&bytes[done], n) != n) return false;
    done += n;
  }
  return true;
}

bool read_string(IStream& stream, std::string& text) {
  text.clear();
  std::uint32_t length = 0;
  if (!stream.read_4(length)) return false;
  // No bytes follow this length; the text stays empty and the read succeeds.
  if (length == 0xFFFFFFFFu) return true;
  return read_bytes(stream, text, length);
}

// Uses the layout that read_string reads: a 4-byte length and then the bytes. Failure shows only
// in the stream's state.
void write_buffer(OStream& stream, const void* data, std::size_t count) {
  stream.write_4(static_cast<std::uint32_t>(count));
  if (stream.good()) stream.write(data, count);
}

bool read_count(IStream& stream, std::uint32_t& count) {
  std::uint32_t value = 0;
  if (!stream.read_4(value)) return false;
  // 0xFFFFFFFE is an escape, and the real count is in the next four bytes.
  if (value == 0xFFFFFFFEu && !stream.read_4(value)) return false;
  // Every item takes at least one byte.
  if (!stream.check_remaining(value)) return false;
  count = value;
  return true;
}

namespace {

template <class Container>
bool read_string_list(IStream& stream, Container& texts) {
  texts.clear();
  std::uint32_t count = 0;
  if (!read_count(stream, count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string text;
    if (!read_string(stream, text)) return false;
    // Inserting at the end suits both containers: a vector appends, while a set takes the position
    // as a hint and drops duplicates, so it can end up with fewer than count items. After a
    // failure the items read so far remain.
    texts.insert(texts.end(), std::move(text));
  }
  return true;
}

}  // namespace

bool read_string_vector(IStream& stream, std::vector<std::string>& texts) {
  return read_string_list(stream, texts);
}

bool read_string_set(IStream& stream, std::set<std::string>& texts) { return read_string_list(stream, texts); }

}  // namespace io
}  // namespace corva
