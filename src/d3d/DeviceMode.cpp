/*
 * Chooses a Direct3D display setup that satisfies a requested description. create() looks up the
 * adapter, then offers its devices in list order to try_device() and keeps the first one accepted.
 * try_device() narrows the choice in a fixed order, pixel format, refresh rate, multisampling,
 * depth format, because the later picks are read from the capabilities of the chosen pixel format.
 * It writes its picks straight into the object's fields, so they form a complete set only after
 * create() returns normally.
 */
#include "c/g/d3d/DeviceMode.h"

#include <algorithm>

#include "corva/Throw.h"

namespace corva {
namespace g {
namespace d3d {

namespace {

namespace f = sd::fmt;

// Each row lists formats in order of preference for one colour_row. Unfilled entries are zero, and
// the scan in select_pixel_format() stops at the first zero.
const uint32_t colour_table[4][8] = {
    {f::x1r5g5b5, f::r5g6b5, f::r8g8b8, f::x8r8g8b8},
    {f::x8r8g8b8, f::r8g8b8, f::r5g6b5, f::x1r5g5b5},
    {f::r5g6b5, f::x1r5g5b5},
    {f::x8r8g8b8, f::r8g8b8},
};

// Indexed by depth_kind - 1, then stencil_need, then preference, with zero ending a row. Only row
// 0 of each half holds formats without stencil bits; rows 1 to 5 list nothing but stencil formats.
const uint32_t depth_table[2][6][10] = {
    {
        {f::d16, f::d24x8, f::d32, f::d15s1, f::d24x4s4, f::d24s8},
        {f::d15s1, f::d24x4s4, f::d24s8},
        {f::d15s1, f::d24s8, f::d24x4s4},
        {f::d24s8},
        {f::d24x4s4, f::d24s8},
        {f::d15s1, f::d24x4s4, f::d24s8},
    },
    {
        {f::d32, f::d24x8, f::d24s8, f::d24x4s4, f::d16, f::d15s1},
        {f::d24x4s4, f::d24s8, f::d15s1},
        {f::d24s8, f::d24x4s4, f::d15s1},
        {f::d24s8},
        {f::d24x4s4, f::d24s8},
        {f::d24x4s4, f::d24s8, f::d15s1},
    },
};

// The result points into the device's own list, so it must not be deleted or kept longer than that
// list. Null means the device has no entry for the format.
const BackBufferCaps* back_buffer_of(const DeviceCaps& device, uint32_t format) {
  for (auto& b : device.back_buffers)
    if (b->format == format) return b.get();
  return nullptr;
}

}  // namespace

void DeviceMode::create(const DeviceModeDesc& d) {
  trace("--- begin DeviceMode::create() ---");
  trace("askable adapter is %d", d.adapter);
  trace("searching for ascable adapter...");
  // The sign is tested before the cast because -1 would turn into 4294967295 as an unsigned index.
  const AdapterCaps* a = d.adapter >= 0 ? find_adapter(static_cast<uint32_t>(d.adapter)) : nullptr;
  if (!a)
    raise(SourceLocation{"src\\d3d\\DeviceMode", 75, "corva::g::d3d::DeviceMode::create"},
          Exception("d3d::DeviceMode::create. Invalid adapter number."));
  trace("ascable adapter was found");
  trace("- searching for best valid device...");
  for (auto& device : a->devices) {
    trace("checking next device...");
    if (try_device(d, *a, *device)) {
      device_kind = device->kind;
      // A pure device needs both the request and the capability bit; lacking the bit does not
      // reject the device.
      pure_device = d.pure_device_wanted && (device->caps.dev_caps & sd::devcaps_pure_device) != 0;
      trace("valid device was founded");
      trace("--- end DeviceMode::create() ---");
      return;
    }
    trace("invalid device. skipping...");
  }
  raise(SourceLocation{"src\\d3d\\DeviceMode", 107, "corva::g::d3d::DeviceMode::create"},
        Exception("d3d::DeviceMode::create. No one valid Direct3D devices can be found."));
}

bool DeviceMode::try_device(const DeviceModeDesc& d, const AdapterCaps& a, const DeviceCaps& device) {
  trace("checking device type...");
  // Kinds 1 to 3 must equal the device's kind and 4 accepts only kind_ref. Any other value lets
  // every device through.
  switch (d.device_kind_wanted) {
    case 1: case 2: case 3:
      if (device.kind != d.device_kind_wanted) return false;
      break;
    case 4:
      if (device.kind != kind_ref) return false;
      break;
    default:
      break;
  }
  trace("device type (%d) valid", device.kind);
  window = d.window;
  trace("searching for valid adapter pixel format...");
  format = select_pixel_format(d, a, device);
  if (format == 0) return false;
  trace("selected pixel format is %s", format_name(format));
  trace("searching for valid adapter mode...");
  width = d.width;
  height = d.height;
  refresh_rate = 0;
  // The rate stays 0 unless full screen is combined with policy 1. Then the highest rate among
  // modes of the same size and format wins: 60, 75 and 85 give 85.
  if (d.full_screen && d.refresh_policy == 1) {
    for (auto& m : a.modes)
      if (m->width == static_cast<uint32_t>(width) && m->height == static_cast<uint32_t>(height) &&
          m->format == format)
        refresh_rate = std::max(refresh_rate, static_cast<int32_t>(m->refresh_rate));
  }
  trace("selected adapter mode is %dx%dx%s@%d", width, height, format_name(format), refresh_rate);
  full_screen = d.full_screen;
  back_buffers = d.back_buffers;
  trace("getting capabilities for selected pixel format");
  const BackBufferCaps* b = back_buffer_of(device, format);
  if (!b) return false;
  trace("searching for valid multisampling type...");
  multisample_type = select_multisample(d, *b);
  trace("selected multisampling type is %d", static_cast<int>(multisample_type));
  trace("searching for valid depth buffer format...");
  depth_format = select_depth_format(d, *b);
  // Zero is a valid answer only when no depth buffer was asked for. Otherwise the device is
  // rejected and create() moves on to the next.
  if (depth_format == 0 && d.depth_kind != 0) return false;
  trace("selected depth buffer type is %s", format_name(depth_format));
  lockable_back_buffer = d.lockable_back_buffer;
  return true;
}

uint32_t DeviceMode::select_pixel_format(const DeviceModeDesc& d, const AdapterCaps& a, const DeviceCaps& device) {
  if (!d.full_screen) {
    trace("running in windowed mode...");
    trace("checking adapter mode...");
    // In a window the desktop's current size and format are what get checked, not the requested
    // width and height.
    const uint32_t candidate = a.display.format;
    return has_adapter_mode(a, device, a.display.width, a.display.height, candidate) ? candidate : 0;
  }
  trace("running in fullscreen mode...");
  trace("enumerating pixel formats...");
  // This check must stay ahead of the table access, which has just four rows.
  if (d.colour_row < 0 || d.colour_row > 3) return 0;
  for (uint32_t candidate : colour_table[d.colour_row]) {
    if (candidate == 0) break;
    if (has_adapter_mode(a, device, static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height), candidate))
      return candidate;
  }
  return 0;
}

bool DeviceMode::has_adapter_mode(const AdapterCaps& a, const DeviceCaps& device, uint32_t w, uint32_t h,
                                  uint32_t format) {
  if (!back_buffer_of(device, format)) return false;
  for (auto& m : a.modes)
    if (m->width == w && m->height == h && m->format == format) return true;
  return false;
}

uint32_t DeviceMode::select_multisample(const DeviceModeDesc& d, const BackBufferCaps& b) {
  trace("enumerating multisampling types...");
  // The empty test also protects the dereference below, since max_element returns end() for an
  // empty list. Of types 2 and 4, 4 is chosen.
  if (d.multisampling != 1 || b.multisample_types.empty()) return 0;
  return *std::max_element(b.multisample_types.begin(), b.multisample_types.end());
}

bool DeviceMode::has_depth_format(const BackBufferCaps& b, uint32_t format) {
  return std::find(b.depth_formats.begin(), b.depth_formats.end(), format) != b.depth_formats.end();
}

uint32_t DeviceMode::select_depth_format(const DeviceModeDesc& d, const BackBufferCaps& b) {
  trace("enumerating depth buffer formats...");
  if (d.depth_kind == 0) return 0;
  // Out-of-range values return 0 as well, but with a nonzero depth_kind try_device() treats that
  // as a failure. In range, kind 1 with need 2 tries d15s1, d24s8, then d24x4s4.
  if (d.depth_kind < 1 || d.depth_kind > 2 || d.stencil_need < 0 || d.stencil_need > 5) return 0;
  for (uint32_t candidate : depth_table[d.depth_kind - 1][d.stencil_need]) {
    if (candidate == 0) break;
    if (has_depth_format(b, candidate)) return candidate;
  }
  return 0;
}

}  // namespace d3d
}  // namespace g
}  // namespace corva
