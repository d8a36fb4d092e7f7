#pragma once
// A character stream buffer that can name itself and tell why its device
// failed; object streams put both into their failure texts.

#include <streambuf>

#include "corva/Exception.h"

namespace corva {
namespace io {

class StreamBufEx : public std::streambuf {
 public:
  // The description of the last failure of the underlying device, or none.
  virtual const ErrorInfo* error_info() const { return nullptr; }
  virtual const char* name() const { return ""; }
};

}  // namespace io
}  // namespace corva
