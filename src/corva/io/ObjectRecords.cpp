// The stream header and the object and raw records.

#include <cstring>
#include <typeinfo>
#include <vector>

#include "corva/Allocator.h"
#include "corva/Factory.h"
#include "corva/Log.h"
#include "corva/TypeName.h"
#include "corva/io/Channels.h"
#include "corva/io/Registry.h"
#include "corva/io/Stream.h"

namespace corva {
namespace io {

namespace {

const char signature[] = "corva::io::Stream";
// The 17 characters without the terminating zero, which is not written.
constexpr std::size_t signature_size = 17;

const std::streampos invalid_position = std::streampos(std::streamoff(-1));

bool is_valid(const std::streampos& position) { return position != invalid_position; }

}  // namespace

// ---------------------------------------------------------------------------
// Header

void OStream::write_header() {
  std::streampos start = tellp();
  // Body lengths are filled in by seeking back, so a stream that cannot tell its position goes
  // without them. This must come before the options are written, as the reader learns from that
  // word whether lengths are present.
  if (!is_valid(start)) set_options(options() & ~body_lengths);
  if (good()) write(signature, signature_size);
  write_4(static_cast<std::uint32_t>(options()));
  std::streampos now = tellp();
  header_size = (is_valid(start) && is_valid(now)) ? std::streamoff(now) - std::streamoff(start) : 0;
}

// Tries the signature and the options word first; if either does not match or cannot be read, the
// stream is rewound and taken as a legacy one with a Registry1. The registry of an earlier header
// is dropped in both cases.
void IStream::read_header() {
  std::streampos start = tellg();
  if (!is_valid(start)) set_options(options() & ~body_lengths);
  set_registry(nullptr);
  legacy_registry_.reset();
  end_ = -2;

  // Only a missing buffer raises while the signature is tried.
  const int saved_state = rdstate();
  const int saved_mask = exceptions();
  // A legacy or short stream is an expected outcome here, so its fail bits must not raise. The
  // caller's mask is put back on both paths below.
  set_raw_state(saved_state, bad);
  check_mask();
  char head[signature_size];
  std::uint32_t options_word = 0;
  bool current = false;
  if (read_some(head, 4) == 4 && std::memcmp(head, signature, 4) == 0 &&
      read_checked(head + 4, signature_size - 4) == signature_size - 4 &&
      std::memcmp(head + 4, signature + 4, signature_size - 4) == 0 && read_4(options_word) &&
      !failed()) {
    current = true;
  }
  if (current) {
    set_raw_state(saved_state, saved_mask);
    // The reader's own body_lengths setting is dropped in favour of the stream's word, since
    // load_checked must read a length exactly where write_object wrote one.
    set_options((static_cast<int>(options_word) & ~1) | (options() & ~body_lengths));
    std::streampos now = tellg();
    header_size = (is_valid(start) && is_valid(now)) ? std::streamoff(now) - std::streamoff(start) : 0;
    return;
  }

  // A legacy stream, read from its first byte.
  set_raw_state(0, saved_mask);
  clear(0);
  legacy_registry_.reset(new Registry1);
  set_registry(legacy_registry_.get());
  set_options(options() & ~body_lengths);
  header_size = 0;
  // Back to the start with a relative seek (some buffers have no others).
  bool back = false;
  if (rdbuf() && is_valid(start)) {
    std::streampos now = rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    // Negative after a failed attempt: a start of 100 and a position of 104 give -4.
    const std::streamoff distance = std::streamoff(start) - std::streamoff(now);
    back = is_valid(now) &&
           (distance == 0 || rdbuf()->pubseekoff(distance, std::ios_base::cur, std::ios_base::in) == start);
  }
  if (!back) {
    // The bit is set before the mask is tested, so a caller that raises on fail gets the text
    // below as the reason.
    add_state(fail);
    if (rdstate() & exceptions()) {
      TextualErrorInfo info("Failed to open legacy stream.");
      throw_failure_(&info);
    }
  }
}

// ---------------------------------------------------------------------------
// Writing records

void OStream::write_object(const Object* object, const char* factory_name, bool unique) {
  ensure_registry();
  // The registry decides whether a body follows; on false the record ends with what the registry
  // wrote.
  if (!registry()->write_object_header(*this, object, factory_name, unique, false)) return;
  // An exception from the body leaves the stream bad and failed and goes on.
  auto save_body = [this, object] {
    try {
      object->save(*this);
    } catch (...) {
      add_state(bad | fail);
      throw;
    }
  };
  if (options() & body_lengths) {
    std::streampos p1 = tellp();
    // Holds the place of the length, which is known only after the body is saved.
    write_4(0xFFFFFFFFu);
    if (!failed()) {
      save_body();
      std::streampos p2 = tellp();
      if (is_valid(p1) && is_valid(p2) && is_valid(seekp(p1))) {
        // The word itself is not counted: p1 = 100 and p2 = 150 give 150 - 100 - 4 = 46 bytes of
        // body.
        write_4(static_cast<std::uint32_t>(std::streamoff(p2) - std::streamoff(p1) - 4));
        // Without the return to the end, the next record would overwrite this body.
        if (!is_valid(seekp(p2))) setstate(fail);
      } else {
        setstate(skipped);
      }
    }
  } else {
    save_body();
  }
}

// Raw records carry their size before the bytes in every case, whatever body_lengths says;
// read_raw_body reads them in that order.
void OStream::write_typed(const void* data, std::size_t size, const char* type_name, bool unique) {
  ensure_registry();
  if (!registry()->write_object_header(*this, data, type_name, unique, true)) return;
  write_4(static_cast<std::uint32_t>(size));
  if (good()) write(data, size);
}

// ---------------------------------------------------------------------------
// Reading records

Object* IStream::read_object(AbstractFactory* factory) { return read_object(factory, nullptr); }

Object* IStream::read_object(AbstractFactory* factory, KindCheck accepts) {
  bool fresh = false;
  Object* object = read_object_impl(factory, accepts, &fresh);
  // Set after the nested reads are done, as each of them sets it too, so the caller sees the
  // answer for its own object: true when it was built now, false for a back reference.
  last_new_ = fresh && object;
  return object;
}

// True means that a body follows and key is the number to register it under; false means that
// header alone tells the result.
bool IStream::read_record_header(ObjectHeader& header, std::uint32_t& key) {
  ensure_registry();
  key = 0;
  return registry()->read_object_header(*this, header, key);
}

Object* IStream::read_object_impl(AbstractFactory* factory, KindCheck accepts, bool* fresh) {
  ObjectHeader header;
  header.factory = factory;
  std::uint32_t key = 0;
  if (!read_record_header(header, key)) {
    if (!header.known) return nullptr;
    // A back reference: it must lead to a stored object that is still alive.
    if (header.found.raw || (header.found.object && !object_alive(header.found.object))) {
      io_error_channel().line() << "Invalid object reference (" << key << ")." << std::endl;
      setstate(fail);
      return nullptr;
    }
    if (header.found.object && accepts && !accepts(header.found.object)) {
      reject_wrong_kind(*this, header.found.object);
      return nullptr;
    }
    return header.found.object;
  }
  if (!header.factory) {
    if (!skip_block()) return nullptr;
    // The empty entry takes up the key, so a later back reference to the skipped object finds an
    // entry without an object.
    registry()->register_loaded(Loaded(), key);
    io_warning_channel().line() << "Object skipped." << std::endl;
    setstate(skipped);
    return nullptr;
  }
  Object* object = load_checked(header.factory, key, accepts);
  *fresh = object != nullptr;
  return object;
}

Object* IStream::load_object(AbstractFactory* factory, std::uint32_t key) {
  return load_checked(factory, key, nullptr);
}

Object* IStream::load_checked(AbstractFactory* factory, std::uint32_t key, KindCheck accepts) {
  std::uint32_t length = 0xFFFFFFFFu;
  // The length stands before the body, so it is read before anything else, even when the object is
  // then refused.
  if (options() & body_lengths) {
    if (!read_4(length)) return nullptr;
  }
  // An object's load may read further objects and come back here, so the limit keeps nested input
  // from using up the call stack.
  if (depth_ >= max_depth) {
    io_error_channel().line() << "Objects nested too deeply." << std::endl;
    setstate(fail);
    return nullptr;
  }
  // Built after the length word is read, so that its start is the first byte of the body.
  ObjectBlock block(*this, length, factory->name());
  void* made = nullptr;
  Object* object = nullptr;
  ++depth_;
  try {
    made = factory->create();
    // The object's address may differ from that of the block, so made is kept for the factory's
    // discard and destroy.
    object = factory->to_object(made);
    if (!object || (accepts && !accepts(object))) {
      // Not the kind the caller reads: gone before its body is read.
      std::string kind = object ? readable_type_name(typeid(*object)) : "none";
      factory->discard(made);
      made = nullptr;
      --depth_;
      io_error_channel().line() << "Object of the wrong kind: " << kind << std::endl;
      setstate(fail);
      return nullptr;
    }
    Loaded entry;
    entry.object = object;
    entry.block = made;
    entry.type = &typeid(*object);
    // Registered before its body is loaded, so that a reference inside the body back to this
    // object, as in a cycle, finds it.
    registry()->register_loaded(entry, key);
    object->load(*this);
    block.check_end();
  } catch (...) {
    --depth_;
    if (made) {
      // The entry goes before the object is destroyed, so that no later back reference can lead to
      // it.
      registry()->unregister_loaded(key);
      factory->destroy(made);
    }
    throw;
  }
  --depth_;
  return object;
}

void* IStream::read_raw(AbstractFactory* factory) {
  ObjectHeader header;
  header.factory = factory;
  std::uint32_t key = 0;
  if (!read_record_header(header, key)) {
    if (!header.known) return nullptr;
    // A back reference must lead to a raw block of the kind the caller reads:
    // a plain read takes only a plain block (a count block read for a counted
    // pointer belongs to that pointer), a factory's read only its own kind.
    if (!header.found.block) return nullptr;
    if (!header.found.raw || header.found.type != (factory ? factory->made_type : nullptr)) {
      io_error_channel().line() << "Invalid block reference (" << key << ")." << std::endl;
      setstate(fail);
      return nullptr;
    }
    return header.found.block;
  }
  return read_raw_body(header.factory, key);
}

void* IStream::read_raw_body(AbstractFactory* factory, std::uint32_t key) {
  std::uint32_t size = 0;
  if (!read_4(size)) return nullptr;
  // The size comes from the stream, so it is checked before memory is taken for it.
  if (!check_remaining(size)) return nullptr;
  // A raw_size of 0 means that the factory takes no raw blocks; otherwise the size must match
  // exactly, so 12 bytes for a raw_size of 8 fail.
  if (factory && (factory->raw_size == 0 || size != factory->raw_size)) {
    io_error_channel().line() << "Invalid block size (" << size << ")." << std::endl;
    setstate(fail);
    return nullptr;
  }
  // The bytes are read in full before a block is made, so a short read leaves no block to release.
  std::string bytes;
  if (!read_bytes(*this, bytes, size)) return nullptr;
  void* block = nullptr;
  if (factory) {
    block = factory->create();
    bool accepted = false;
    try {
      accepted = factory->accept_raw(block, bytes.data(), size);
    } catch (...) {
      factory->discard(block);
      throw;
    }
    if (!accepted) {
      factory->discard(block);
      setstate(fail);
      return nullptr;
    }
  } else {
    // An empty record still asks for one byte, so that it gets a block of its own.
    block = Allocator::allocate(size ? size : 1);
    std::memcpy(block, bytes.data(), size);
  }
  // Raw bytes hold no nested records, so the block is registered only when complete, unlike an
  // object. The raw mark makes read_object_impl refuse a reference to it.
  Loaded entry;
  entry.block = block;
  entry.type = factory ? factory->made_type : nullptr;
  entry.raw = true;
  registry()->register_loaded(entry, key);
  return block;
}

// ---------------------------------------------------------------------------
// Body lengths

ObjectBlock::ObjectBlock(IStream& stream, std::uint32_t length, const std::string& factory_name)
    : stream_(stream), start_(stream.tellg()), length_(length), name_(factory_name) {}

void ObjectBlock::check_end() {
  // Without body lengths, length_ is only the filler from load_checked and there is nothing to
  // compare.
  if (!(stream_.options() & Stream::body_lengths)) return;
  std::streampos now = stream_.tellg();
  if (now == invalid_position) return;  // the stream failed already
  std::streamoff done = std::streamoff(now) - std::streamoff(start_);
  // A body that starts at 104 with a length of 46 must end at 150; an end at 140 gives 36 and is
  // reported as loaded less than must.
  if (start_ != invalid_position && done == std::streamoff(length_)) {
    passed_ = true;
    return;
  }
  error_channel.line() << "Object: " << name_ << " - "
                       << (done < std::streamoff(length_)
                               ? "loaded less than must"
                               : "loaded more than must")
                       << std::endl;
  stream_.setstate(Stream::bad | Stream::fail);
}

}  // namespace io
}  // namespace corva
