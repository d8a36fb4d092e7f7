/*
 * Enforces the calling order of a digest computation around the do_ methods of a subclass. The
 * field result_ holds the stage: not_started() before init, null while data is taken, the digest
 * pointer after finish. update and finish raise unless it is null, and value needs a finished
 * digest.
 */
#include "crypt/Hash.h"

#include "corva/Throw.h"

namespace corva {
namespace crypt {

namespace {

// Reports the failure with the fixed location of its check, then raises it.
[[noreturn]] void fail(const char* function, int line, const char* text) {
  raise(SourceLocation{"src/crypt/Hash.cpp", line, function}, Exception(text));
}

}  // namespace

// Allowed at any stage: a restart drops the earlier result, and do_init must leave result_ null.
void Hash::init() {
  result_ = nullptr;
  do_init();
  if (result_ != nullptr)
    fail("corva::crypt::Hash::init", 25, "Postcondition failed: hash is not initialized.");
}

void Hash::update(const void* data, std::size_t count) {
  if (result_ != nullptr)
    fail("corva::crypt::Hash::update", 31, "Precondition failed: hash is not initialized.");
  do_update(data, count);
  if (result_ != nullptr)
    fail("corva::crypt::Hash::update", 36, "Postcondition failed: hash is not initialized.");
}

const unsigned char* Hash::finish() {
  if (result_ != nullptr)
    fail("corva::crypt::Hash::finish", 42, "Precondition failed: hash is not initialized.");
  const unsigned char* done = do_finish();
  result_ = done;
  if (done == nullptr || done == not_started()) {
    // A failed finish goes back to not_started, so init is needed before more data is accepted.
    result_ = not_started();
    fail("corva::crypt::Hash::finish", 47, "Can not finish hash computation.");
  }
  if (size == 0) fail("corva::crypt::Hash::finish", 50, "Invalid size.");
  return done;
}

const unsigned char* Hash::digest() const { return is_finished() ? result_ : nullptr; }

std::string Hash::value() const {
  if (!is_finished())
    raise(SourceLocation{"inc/c/crypt/Hash.h", 30, "corva::crypt::Hash::value"},
          Exception("Hash processing is not finished."));
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size / 2; ++i) {
    // High nibble first: the byte 0x3a gives "3a".
    text += digits[result_[i] >> 4];
    text += digits[result_[i] & 15];
  }
  return text;
}

}  // namespace crypt
}  // namespace corva
