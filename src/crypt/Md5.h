#pragma once
// The MD5 message digest (RFC 1321).

#include <cstdint>

#include "crypt/Hash.h"

namespace corva {
namespace crypt {

class Md5 : public Hash {
 public:
  Md5();
  ~Md5() override;

 protected:
  void do_init() override;
  void do_update(const void* data, std::size_t count) override;
  const unsigned char* do_finish() override;

 private:
  void transform(const unsigned char block[64]);

  std::uint32_t state_[4];
  std::uint32_t count_[2];  // message length in bits, low half first
  unsigned char buffer_[64];
  unsigned char digest_[16];
};

}  // namespace crypt
}  // namespace corva
