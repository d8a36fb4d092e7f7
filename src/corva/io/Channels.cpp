/*
 * Builds each log channel on its first call and returns that same one afterwards, whatever the
 * order of static initialization.
 */
#include "corva/io/Channels.h"

namespace corva {
namespace io {

LogChannel& io_error_channel() {
  static LogChannel channel("corva.io", 1, 0);
  return channel;
}

LogChannel& io_warning_channel() {
  static LogChannel channel("corva.io", 2, 0);
  return channel;
}

LogChannel& io_info_channel() {
  static LogChannel channel("corva.io", 4, 0);
  return channel;
}

}  // namespace io
}  // namespace corva
