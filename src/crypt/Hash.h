#pragma once
// A hashing interface with a checked calling order: init, update any number
// of times, finish; then the digest and its text can be read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "corva/Exception.h"

namespace corva {
namespace crypt {

class Exception : public corva::Exception {
 public:
  using corva::Exception::Exception;
};

class Hash {
 public:
  explicit Hash(int digest_size) : size(digest_size) {}
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  virtual ~Hash() = default;

  void init();
  void update(const void* data, std::size_t count);
  const unsigned char* finish();

  // Two lower-case hexadecimal digits for each of the first size/2 digest
  // bytes.
  std::string value() const;

  bool is_finished() const { return result_ != nullptr && result_ != not_started(); }
  const unsigned char* digest() const;
  int digest_size() const { return size; }

 protected:
  virtual void do_init() = 0;
  virtual void do_update(const void* data, std::size_t count) = 0;
  virtual const unsigned char* do_finish() = 0;

  // Subclasses may mark a computation as open (none) after do_update.
  const unsigned char* result_ = not_started();
  int size;

  static const unsigned char* not_started() {
    return reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(-1));
  }
};

}  // namespace crypt
}  // namespace corva
