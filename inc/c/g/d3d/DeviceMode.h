#pragma once
// Mode selection: what the caller wants (a DeviceModeDesc) becomes a complete
// device description (a DeviceMode) tested against the adapter records.

#include <cstdint>

#include "c/g/d3d/D3d.h"

namespace corva {
namespace g {
namespace d3d {

struct DeviceModeDesc {
  void* window = nullptr;
  int32_t adapter = 0;
  int32_t width = 640;
  int32_t height = 480;
  int32_t colour_row = 2;      // row of the colour preference table (full screen)
  int32_t refresh_policy = 0;  // 0 default rate, 1 the highest listed rate
  int32_t full_screen = 1;
  int32_t device_kind_wanted = 0;  // 0 any, 1-3 that HAL kind, 4 REF
  int32_t back_buffers = 2;
  int32_t lockable_back_buffer = 0;
  int32_t multisampling = 0;  // 1 the highest type available
  int32_t depth_kind = 2;     // 0 none, 1 16 bits first, 2 32 bits first
  int32_t stencil_need = 0;   // row 0-5 of the depth preference group
  bool pure_device_wanted = false;
};

class DeviceMode {
 public:
  void create(const DeviceModeDesc& desc);

  bool try_device(const DeviceModeDesc& desc, const AdapterCaps& adapter, const DeviceCaps& device);
  uint32_t select_pixel_format(const DeviceModeDesc& desc, const AdapterCaps& adapter, const DeviceCaps& device);
  static bool has_adapter_mode(const AdapterCaps& adapter, const DeviceCaps& device, uint32_t width,
                               uint32_t height, uint32_t format);
  uint32_t select_multisample(const DeviceModeDesc& desc, const BackBufferCaps& caps);
  static bool has_depth_format(const BackBufferCaps& caps, uint32_t format);
  uint32_t select_depth_format(const DeviceModeDesc& desc, const BackBufferCaps& caps);

  void* window = nullptr;
  int32_t adapter = 0;
  int32_t width = 640;
  int32_t height = 480;
  // Starts at 0 so that every refresh policy leaves a defined rate.
  int32_t refresh_rate = 0;
  uint32_t format = sd::fmt::r5g6b5;
  int32_t full_screen = 1;
  int32_t device_kind = kind_hal_software_vp;
  int32_t back_buffers = 2;
  int32_t lockable_back_buffer = 0;
  uint32_t multisample_type = 0;
  uint32_t depth_format = 0;
  int32_t multithreaded = 0;
  bool pure_device = false;
};

}  // namespace d3d
}  // namespace g
}  // namespace corva
