#pragma once
// The "corva.io" log channels of files and object streams.

#include "corva/Log.h"

namespace corva {
namespace io {

LogChannel& io_error_channel();
LogChannel& io_warning_channel();
LogChannel& io_info_channel();

}  // namespace io
}  // namespace corva
