/*
 * Stores objects and factory names as numbers so that a repeat costs only a short reference.
 * Writing a header emits a code, a key and a further word, then a factory reference if a body is
 * to follow; reading decodes these and looks the key up among the entries passed to
 * register_loaded. Registry1 and Registry2 supply only the layout of the factory reference,
 * through write_factory and read_factory. Factory ids are never stored beside their names but
 * follow from the order of first use, so a reader must consume every reference in the order it was
 * written.
 */
#include "corva/io/Registry.h"

#include <cstdio>
#include <cstring>

#include "corva/Factory.h"
#include "corva/Throw.h"
#include "corva/io/Channels.h"

namespace corva {
namespace io {

namespace {

constexpr std::uint32_t record_code = 0xFFFFFF01u;
constexpr std::uint32_t max_name_length = 4096;

// Formats `text`, then the base description, into `out`.
int format_with_base(const ErrorInfo& info, const std::string& text, char* out, int size) {
  if (!out || size <= 0) return 0;
  // std::string::copy writes no terminator, so one byte is held back for it. With a size of 10 and
  // a text of 31 characters, n is 9 and the base description is still given a size of 1.
  int n = static_cast<int>(text.copy(out, static_cast<std::size_t>(size - 1)));
  out[n] = 0;
  // The qualified call bypasses virtual dispatch; a plain info.format would come back to the
  // calling override and recurse without end.
  return n + info.ErrorInfo::format(out + n, size - n);
}

}  // namespace

int InvalidFactoryNameLengthError::format(char* out, int size) const {
  return format_with_base(*this, "Invalid factory name length (" + std::to_string(length) + ").", out,
                          size);
}

int InvalidFactoryIdError::format(char* out, int size) const {
  return format_with_base(*this,
                          "Invalid factory id (" + std::to_string(id) +
                              ") while loading object. There are " + std::to_string(count) +
                              " factories loaded at this time.",
                          out, size);
}

// ---------------------------------------------------------------------------
// BasicRegistry

void BasicRegistry::clear_objects() {
  loaded_objects.clear();
  written_keys.clear();
  written_raw_keys.clear();
  // Numbering restarts together with both written tables; an old entry left behind could share its
  // key with a new object.
  next_key = 2;
}

void BasicRegistry::clear_factories() {
  loaded_factories.clear();
  written_factories.clear();
}

// False covers a null, a repeated object and a failed write alike, so a caller has to look at the
// stream's state to tell them apart.
bool BasicRegistry::write_object_header(OStream& stream, const void* object,
                                        const char* factory_name, bool unique, bool raw) {
  // Both tables draw on the one next_key, so an object and a raw block at the same address get
  // different keys.
  auto& keys = raw ? written_raw_keys : written_keys;
  std::uint32_t key = 0;
  bool known = false;
  if (!object) {
    key = 0;  // a null reference, unique or not
  } else if (unique) {
    key = 1;
  } else {
    auto found = keys.find(object);
    if (found != keys.end()) {
      key = found->second;
      known = true;
    } else {
      key = next_key;
    }
  }
  stream.write_4(record_code);
  stream.write_4(key);
  // read_code_and_key expects this word after code 0xFFFFFF01 and drops its value.
  stream.write_4(std::uint32_t(0));
  if (!stream.good()) return false;
  if (!object || (!unique && known)) return false;
  if (!write_factory(stream, factory_name)) return false;
  // The key is used up only once the factory reference is out, so a failed header leaves the
  // object unknown. The first object gets 2 and the next 3; a unique one takes no number.
  if (!unique) {
    keys.emplace(object, key);
    ++next_key;
  }
  return true;
}

bool BasicRegistry::read_code_and_key(IStream& stream, std::uint32_t& key) {
  std::uint32_t code = 0;
  if (!stream.read_4(code)) return false;
  key = 0;
  // A first word of 7 is itself key 7, while 0xFFFFFF00 to 0xFFFFFF02 announce that the key comes
  // next.
  if (code < 0xFFFFFF00u || code > 0xFFFFFF02u) {
    // A legacy record without a code: the value read is its key.
    key = code;
    return true;
  }
  if (!stream.read_4(key)) return false;
  if (code == 0xFFFFFF01u) {
    std::uint32_t high = 0;
    if (!stream.read_4(high)) return false;
  }
  return true;
}

bool BasicRegistry::read_object_header(IStream& stream, ObjectHeader& header, std::uint32_t& key) {
  key = 0;
  if (!read_code_and_key(stream, key)) return false;
  if (key == 0) return false;
  if (key != 1) {
    auto found = loaded_objects.find(key);
    if (found != loaded_objects.end()) {
      header.known = true;
      header.found = found->second;
      return false;
    }
  }
  // The reference is read even if the caller preset header.factory, because its bytes and its
  // place in the id order must be consumed. The preset then wins, and an unknown name is not
  // logged.
  AbstractFactory* factory = read_factory(stream, header.factory == nullptr, &header.factory_name);
  if (!header.factory) header.factory = factory;
  return !stream.failed();
}

void BasicRegistry::register_loaded(const Loaded& entry, std::uint32_t key) {
  // Unique objects all carry key 1, so an entry under it would be overwritten by the next one and
  // could never identify an object.
  if (key == 1) return;
  loaded_objects[key] = entry;
}

void BasicRegistry::unregister_loaded(std::uint32_t key) {
  if (key == 1) return;
  loaded_objects.erase(key);
}

std::uint32_t BasicRegistry::key_of(const void* object) const {
  if (!object) return 0;
  // Searches all entries, as the table is indexed by key and not by address.
  for (const auto& entry : loaded_objects)
    if (entry.second.object == object || entry.second.block == object) return entry.first;
  return 0;
}

bool BasicRegistry::skip_object_header(IStream& stream) {
  std::uint32_t key = 0;
  if (!read_code_and_key(stream, key) || key == 0) return false;
  // A known key has no factory reference behind it. For any other key the reference is read so
  // that later ids keep their positions.
  if (key != 1 && loaded_objects.count(key)) return true;
  read_factory(stream, false, nullptr);
  return true;
}

AbstractFactory* BasicRegistry::read_factory_name(IStream& stream, std::uint32_t length,
                                                  bool log_unknown, std::string* name_out) {
  // Checked before the string is allocated, so a damaged length cannot demand more than 4096
  // bytes.
  if (length == 0 || length > max_name_length) {
    const int shown = static_cast<int>(length);
    io_error_channel().line() << "Invalid factory name length (" << shown << ")." << std::endl;
    // The bit is added without the mask check so that the exception thrown below carries the
    // specific error. If the mask does not ask for one, the caller gets null and a failed stream.
    stream.add_state_unchecked(Stream::fail);
    if (stream.rdstate() & stream.exceptions()) {
      InvalidFactoryNameLengthError info(shown);
      stream.throw_failure_(&info);
    }
    return nullptr;
  }
  std::string name(length, '\0');
  // read_checked may come back short with only eof set; fail is added then, as half a name is
  // useless.
  if (stream.read_checked(&name[0], length) != length) {
    if (!stream.failed()) stream.setstate(Stream::fail);
    io_error_channel().line() << "Reading factory name failed." << std::endl;
    return nullptr;
  }
  AbstractFactory* factory = find_factory(name);
  // An unknown factory is entered as null all the same, since leaving it out would shift every
  // later id by one.
  loaded_factories.push_back(factory);
  if (!factory && log_unknown)
    io_warning_channel().line() << "`" << name << "' factory not found." << std::endl;
  if (name_out) *name_out = name;
  return factory;
}

AbstractFactory* BasicRegistry::factory_by_id(IStream& stream, std::uint32_t id) {
  const int count = static_cast<int>(loaded_factories.size());
  // Ids count from 1, so id 1 is element 0. The result can be null here too, for a name that had
  // no factory.
  if (id >= 1 && id <= loaded_factories.size()) return loaded_factories[id - 1];
  const int shown = static_cast<int>(id);
  io_error_channel().line() << "Invalid factory id (" << shown << ") while loading object. There are "
                            << count << " factories loaded at the time." << std::endl;
  stream.add_state_unchecked(Stream::fail);
  if (stream.rdstate() & stream.exceptions()) {
    InvalidFactoryIdError info(shown, count);
    stream.throw_failure_(&info);
  }
  return nullptr;
}

int BasicRegistry::written_id(const char* name) const {
  auto found = written_factories.find(name);
  return found == written_factories.end() ? 0 : found->second;
}

int BasicRegistry::enter_written(const char* name) {
  int id = static_cast<int>(written_factories.size()) + 1;
  written_factories.emplace(name, id);
  return id;
}

// ---------------------------------------------------------------------------
// The two encodings of a factory reference

bool BasicRegistry::write_factory_reference(OStream& stream, const char* name, bool zero_before_id) {
  // Ids start at 1, which leaves 0 to mean a new name. For "Foo" used twice the current encoding
  // writes 0, 3, Foo and then 1; the legacy one writes 3, Foo and then 0, 1.
  if (int id = written_id(name)) {
    if (zero_before_id) stream.write_4(std::uint32_t(0));
    if (!stream.write_4(static_cast<std::uint32_t>(id))) {
      io_error_channel().line() << "Failed to write factory id." << std::endl;
      return false;
    }
    return true;
  }
  const std::size_t length = std::strlen(name);
  if (!zero_before_id) stream.write_4(std::uint32_t(0));
  stream.write_4(static_cast<std::uint32_t>(length));
  if (stream.good() && stream.write(name, length)) {
    enter_written(name);
    return true;
  }
  io_error_channel().line() << "Failed to write factory name." << std::endl;
  return false;
}

bool Registry2::write_factory(OStream& stream, const char* name) {
  // An empty name would be written with length 0, which the legacy encoding could not tell from
  // the 0 before an id.
  if (!name || !*name)
    raise(SourceLocation{"src/corva/Registry2.cpp", 45, "corva::io::Registry2::write_factory"},
          Exception("Invalid attempt to store empty factory name."));
  return write_factory_reference(stream, name, false);
}

AbstractFactory* Registry2::read_factory(IStream& stream, bool log_unknown, std::string* name) {
  std::uint32_t first = 0;
  if (!stream.read_4(first)) return nullptr;
  if (first != 0) return factory_by_id(stream, first);
  std::uint32_t length = 0;
  if (!stream.read_4(length)) {
    io_error_channel().line() << "Failed to read factory name length." << std::endl;
    return nullptr;
  }
  return read_factory_name(stream, length, log_unknown, name);
}

bool Registry1::write_factory(OStream& stream, const char* name) {
  if (!name || !*name)
    raise(SourceLocation{"src/corva/Registry1.cpp", 43, "corva::io::Registry1::write_factory"},
          Failure("Invalid attempt to store empty factory name."));
  return write_factory_reference(stream, name, true);
}

AbstractFactory* Registry1::read_factory(IStream& stream, bool log_unknown, std::string* name) {
  std::uint32_t first = 0;
  if (!stream.read_4(first)) return nullptr;
  if (first != 0) return read_factory_name(stream, first, log_unknown, name);
  std::uint32_t id = 0;
  if (!stream.read_4(id)) {
    io_error_channel().line() << "Failed to read factory id." << std::endl;
    return nullptr;
  }
  return factory_by_id(stream, id);
}

}  // namespace io
}  // namespace corva
