#include "crypt/Hash.h"

#include "corva/Throw.h"

namespace corva {
namespace crypt {

namespace {

// Reports the failure at its own site, then raises it.
[[noreturn]] void fail(const SourceLocation& site, const char* text) { raise(site, Exception(text)); }

}  // namespace

void Hash::init() {
  result_ = nullptr;
  do_init();
  if (result_ != nullptr)
    fail(CORVA_LOCATION("corva::crypt::Hash::init"), "Postcondition failed: hash is not initialized.");
}

void Hash::update(const void* data, std::size_t count) {
  if (result_ != nullptr)
    fail(CORVA_LOCATION("corva::crypt::Hash::update"), "Precondition failed: hash is not initialized.");
  do_update(data, count);
  if (result_ != nullptr)
    fail(CORVA_LOCATION("corva::crypt::Hash::update"), "Postcondition failed: hash is not initialized.");
}

const unsigned char* Hash::finish() {
  if (result_ != nullptr)
    fail(CORVA_LOCATION("corva::crypt::Hash::finish"), "Precondition failed: hash is not initialized.");
  const unsigned char* done = do_finish();
  result_ = done;
  if (done == nullptr || done == not_started()) {
    result_ = not_started();
    fail(CORVA_LOCATION("corva::crypt::Hash::finish"), "Can not finish hash computation.");
  }
  if (size == 0) fail(CORVA_LOCATION("corva::crypt::Hash::finish"), "Invalid size.");
  return done;
}

const unsigned char* Hash::digest() const { return is_finished() ? result_ : nullptr; }

std::string Hash::value() const {
  if (!is_finished())
    fail(CORVA_LOCATION("corva::crypt::Hash::value"), "Hash processing is not finished.");
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size / 2; ++i) {
    text += digits[result_[i] >> 4];
    text += digits[result_[i] & 15];
  }
  return text;
}

}  // namespace crypt
}  // namespace corva
