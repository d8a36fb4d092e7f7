#pragma once
// Start-up of the device layer: the factory, the adapter records (modes,
// device kinds, back-buffer, depth and multisample capabilities, format
// equivalences), the trace log "d3d.log", the result check with its
// exception, and the format helpers used across the layer.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "c/g/PelFmtType.h"
#include "corva/Exception.h"
#include "platform/softdev/SoftDevice.h"

namespace corva {
namespace g {
namespace d3d {

namespace sd = platform::softdev;

// Device kind codes, in the order of preference from last to first.
constexpr int32_t kind_ref = 0;
constexpr int32_t kind_hal_software_vp = 1;
constexpr int32_t kind_hal_mixed_vp = 2;
constexpr int32_t kind_hal_hardware_vp = 3;

// The seven format-equivalence maps of a back-buffer record.
enum EquivalenceMap : int {
  equ_texture = 0,
  equ_texture_render_target,
  equ_texture_depth_stencil,
  equ_cube_texture,
  equ_cube_texture_render_target,
  equ_cube_texture_depth_stencil,
  equ_volume_texture,
  equ_count
};

struct AdapterMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh_rate = 0;
  uint32_t format = 0;
};

struct BackBufferCaps {
  uint32_t format = 0;
  std::vector<uint32_t> multisample_types;  // ascending
  std::vector<uint32_t> depth_formats;      // in candidate order
  std::map<uint32_t, uint32_t> equivalents[equ_count];
  uint32_t adapter = 0;
  int32_t kind = 0;

  // Fills the seven equivalence maps from format checks.
  void update_pel_equs();
};

struct DeviceCaps {
  int32_t kind = 0;
  sd::Caps caps;
  std::vector<std::shared_ptr<BackBufferCaps>> back_buffers;
};

struct AdapterCaps {
  uint32_t ordinal = 0;
  sd::AdapterIdentifier identifier;
  std::vector<std::shared_ptr<AdapterMode>> modes;
  std::vector<std::shared_ptr<DeviceCaps>> devices;  // preference order
  AdapterMode display;                                // the display mode at init
};

// Creates the factory and reads every adapter; throws when none is found or
// the factory cannot be made. A second call starts over.
void init();
// Throws everything away; safe without init.
void exit();

// The factory (null while not initialised) and the adapter records (in
// descending ordinal order).
sd::Factory* direct3d();
std::vector<std::unique_ptr<AdapterCaps>>& adapters();
AdapterCaps* find_adapter(uint32_t ordinal);

// "D3DFMT_" and the format's name, or its decimal number (in one buffer that
// the next such call overwrites).
const char* format_name(uint32_t format);
// Bytes per pixel of a format; throws for a format outside the table.
int n_bytes(uint32_t format);
// The device kind of the software device for a kind code.
uint32_t device_type(int32_t kind);
bool check_device_format(uint32_t adapter, uint32_t type, uint32_t adapter_format, uint32_t usage,
                         uint32_t resource_type, uint32_t format);

// One line of the trace log "d3d.log"; over-long texts log "too long message".
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Passes success, device lost and device not reset; reports and throws
// ExcD3d for any other result.
void check_res(int32_t result);

// The failure of a device call, carrying its result; its message is the
// result's symbolic name.
class ExcD3d : public corva::Exception {
 public:
  explicit ExcD3d(int32_t result_) noexcept : result(result_) {}
  ExcD3d(const ExcD3d& other) noexcept : corva::Exception(other), result(other.result) {}
  ~ExcD3d() override;

  int32_t result;

 protected:
  void default_message(char* buffer) const override;
};

}  // namespace d3d
}  // namespace g
}  // namespace corva

CORVA_TYPE_NAME(corva::g::d3d::ExcD3d, "class corva::g::d3d::ExcD3d");
