/*
 * Wraps Direct3D textures, vertex buffers and surfaces in objects that register with a Device.
 * Default-pool objects are created on demand by restore() and given up by release(), so users go
 * through bind() or lock(), which restore first. A default-pool texture is edited through a
 * staging copy in system memory: a write sets upload_pending, and upload() later sends the copy to
 * the device. Managed and system textures use one Direct3D object for both roles.
 */
#include "c/g/d3d/Resources.h"

#include <algorithm>
#include <cstring>

#include "corva/Throw.h"

namespace corva {
namespace g {
namespace d3d {

// ---------------------------------------------------------------- Resource

Resource::Resource(Device* device_) { attach(device_); }

Resource::~Resource() {
  if (device) device->remove_resource(this);
}

void Resource::attach(Device* device_) {
  if (device_ == device) return;
  // The old device's objects are released and the entry removed while `device` still points to it;
  // the new device is set only afterwards.
  if (device) {
    release();
    device->remove_resource(this);
  }
  device = device_;
  if (device) device->add_resource(this);
  on_attach();
}

ResourceD3D::~ResourceD3D() {
  if (d3d) d3d->release();
  d3d = nullptr;
}

// ---------------------------------------------------------------- Texture

Texture::Texture(Device* device_) : BaseTexture(device_) {}

Texture::~Texture() { drop(); }

// In the managed and system pools d3d and staging are the same object holding two references, so
// both releases are needed.
void Texture::drop() {
  if (d3d) d3d->release();
  d3d = nullptr;
  if (staging) staging->release();
  staging = nullptr;
  if (has_palette_slot && device) device->pal_remove(palette_slot);
  has_palette_slot = false;
}

void Texture::create(uint32_t w, uint32_t h, uint32_t fmt, uint32_t levels, uint32_t pool_, uint32_t usage_,
                     int32_t filter_, const Palette* palette_) {
  // Size and format are fitted to the device first, so callers should read width, height and
  // format back instead of assuming the values they passed.
  device->clamp_texture_size(w, h);
  const uint32_t equivalent = device->texture_format(fmt, usage_);
  init(w, h, equivalent, levels, pool_, usage_, filter_, palette_);
}

void Texture::init(uint32_t w, uint32_t h, uint32_t fmt, uint32_t levels, uint32_t pool_, uint32_t usage_,
                   int32_t filter_, const Palette* palette_) {
  drop();
  usage = usage_;
  filter = filter_;
  level_count = levels;
  pool = pool_;
  width = w;
  height = h;
  format = fmt;
  staging = nullptr;
  upload_pending = false;
  if (pool == sd::pool_managed || pool == sd::pool_system) {
    staging = device->create_direct3d_texture(w, h, fmt, levels, usage, pool);
    // The second reference pays for storing the pointer in both fields, which drop() releases
    // separately.
    staging->add_ref();
    d3d = staging;
  } else if (!(usage & sd::usage_depth_stencil)) {
    // Only the system copy is made here; d3d stays null until restore(). A default-pool
    // depth-stencil texture gets no staging copy at all, and its level count becomes 1.
    staging = device->create_direct3d_texture(w, h, fmt, levels, 0, sd::pool_system);
  }
  level_count = staging ? staging->level_count() : 1;
  if (fmt == sd::fmt::p8 && palette_ && palette_->count() > 0) {
    palette = *palette_;
    sd::PaletteEntry entries[256];
    // Slots beyond the palette's count stay white: a 16-entry palette leaves 16 to 255 at 0xFF in
    // all four components.
    std::fill(std::begin(entries), std::end(entries), sd::PaletteEntry{0xFF, 0xFF, 0xFF, 0xFF});
    const uint32_t n = std::min<uint32_t>(palette.count(), 256);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t rgba[4];
      palette.entry_rgba(rgba, i);
      entries[i] = sd::PaletteEntry{rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    palette_slot = device->pal_add(entries);
    has_palette_slot = true;
    pel_fmt = PelFmt(pel_type::indexed, &palette);
  } else if (fmt == sd::fmt::p8) {
    sd::PaletteEntry entries[256];
    std::fill(std::begin(entries), std::end(entries), sd::PaletteEntry{0xFF, 0xFF, 0xFF, 0xFF});
    palette_slot = device->pal_add(entries);
    has_palette_slot = true;
    pel_fmt = PelFmt(pel_type::indexed, &palette);
  } else {
    pel_fmt = PelFmt(pel_fmt_type(fmt));
  }
  // A set flag marks a level whose device content is newer than staging; download() copies such
  // levels back and clears the flag.
  levels_on_device.assign(level_count, false);
}

void Texture::restore() {
  if (pool == sd::pool_managed || d3d) return;
  d3d = device->create_direct3d_texture(width, height, format, level_count, usage, pool);
  std::fill(levels_on_device.begin(), levels_on_device.end(), false);
  upload();
}

void Texture::release() {
  if (pool != sd::pool_default) return;
  if (d3d) d3d->release();
  d3d = nullptr;
  // The device copy is gone, so the next restore() must send staging again, unless level 0 was
  // flagged as newer on the device.
  if (levels_on_device.empty() || !levels_on_device[0]) upload_pending = true;
}

void Texture::upload() {
  if (!staging || !upload_pending) return;
  upload_pending = false;
  // update_texture copies only dirty regions, so the whole texture is marked first.
  staging->add_dirty_rect(nullptr);
  if (device_texture() && staging != device_texture())
    check_res(device->d3d_device()->update_texture(staging, device_texture()));
}

void Texture::download() {
  if (!device_texture() || !staging || device_texture() == staging) return;
  for (uint32_t i = 0; i < levels_on_device.size(); ++i) {
    if (!levels_on_device[i]) continue;
    levels_on_device[i] = false;
    sd::Surface* from = nullptr;
    sd::Surface* to = nullptr;
    device_texture()->surface_level(i, &from);
    staging->surface_level(i, &to);
    if (from && to) {
      if (usage & sd::usage_render_target)
        device->d3d_device()->get_render_target_data(from, to);
      else
        device->d3d_device()->update_surface(from, nullptr, to, nullptr);
    }
    // surface_level hands out a counted reference, which must be returned even when the copy was
    // not made.
    if (from) from->release();
    if (to) to->release();
  }
}

void Texture::bind(uint32_t stage) {
  // restore() has to come before upload(), which clears the pending flag even when there is no
  // device texture to fill.
  restore();
  if (format == sd::fmt::p8 && has_palette_slot) device->set_current_texture_palette(palette_slot);
  upload();
  // The device tracks eight stages. The range test keeps the array read in bounds; later stages
  // are set on every call, tracked ones only when the texture differs.
  if (stage >= 8 || device->textures[stage] != device_texture()) device->set_texture(stage, device_texture());
}

uint32_t Texture::memory_size() {
  if (!device_texture()) return 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < device_texture()->level_count(); ++i) {
    sd::SurfaceDesc d;
    check_res(device_texture()->level_desc(i, d));
    total += static_cast<uint32_t>(n_bytes(d.format)) * d.width * d.height;
  }
  return total;
}

// Reads back newer device content first, so the caller sees current pixels. The caller owns the
// returned image, which takes over the reference in `s`. Without a staging copy the call fails
// through check_res.
Surface* Texture::surface(uint32_t level) {
  download();
  sd::Surface* s = nullptr;
  check_res(staging ? staging->surface_level(level, &s) : sd::invalid_call);
  Surface* image = new Surface(s, &pel_fmt);
  if (pool == sd::pool_default) image->written_texture = this;
  return image;
}

void Texture::generate_mipmaps() {
  if (level_count < 2) return;
  if (format == sd::fmt::dxt1 || format == sd::fmt::dxt2 || format == sd::fmt::dxt3 || format == sd::fmt::dxt4 ||
      format == sd::fmt::dxt5)
    return;
  download();
  std::unique_ptr<Surface> previous(surface(0));
  int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  // Each level is resampled from the one before, with sides halved but kept at 1 or more: 8x2
  // gives 4x1, 2x1, 1x1.
  for (uint32_t i = 1; i < level_count; ++i) {
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    std::unique_ptr<Surface> next(surface(i));
    next->resample(previous.get(), w, h, filter);
    previous = std::move(next);
  }
  previous.reset();
  upload_pending = true;
  staging->add_dirty_rect(nullptr);
}

// ---------------------------------------------------------------- VertexBuffer

VertexBuffer::VertexBuffer(Device* device_) : ResourceD3D(device_) {}

void VertexBuffer::init(uint32_t size_, uint32_t usage_, uint32_t pool_) {
  // Rounds up to a multiple of 32: 33 becomes 64, while 32 stays 32. The buffer itself is made by
  // restore().
  size = (size_ + 31u) & ~31u;
  usage = usage_;
  pool = pool_;
  fill_position = 0;
}

void VertexBuffer::restore() {
  if (!d3d) d3d = device->create_vertex_buffer(size, usage, 0, pool);
}

void VertexBuffer::release() {
  if (d3d && pool == sd::pool_default) {
    d3d->release();
    d3d = nullptr;
  }
}

void VertexBuffer::bind(uint32_t stride, uint32_t offset) {
  restore();
  device->set_stream_source(0, buffer(), stride, offset);
}

void* VertexBuffer::lock(uint32_t offset, uint32_t size_, uint32_t flags) {
  restore();
  void* p = nullptr;
  check_res(buffer()->lock(offset, size_, &p, flags));
  ++lock_count;
  // Discard and no-overwrite locks move the end of the filled part: offset 96 with size 32 gives
  // 128. Other locks leave it alone.
  if (flags & (sd::lock_discard | sd::lock_no_overwrite)) fill_position = offset + size_;
  return p;
}

void VertexBuffer::unlock() {
  check_res(buffer() ? buffer()->unlock() : sd::invalid_call);
  --lock_count;
}

// ---------------------------------------------------------------- Surface

Surface::Surface(sd::Surface* surface_, const PelFmt* format_) : surface(surface_) {
  // A null surface is accepted here and leaves the fields at their defaults; lock() and unlock()
  // then report invalid_call. A non-null one is owned and released by the destructor.
  if (!surface) return;
  sd::SurfaceDesc d;
  check_res(surface->desc(d));
  width = static_cast<int32_t>(d.width);
  height = static_cast<int32_t>(d.height);
  d3d_format = d.format;
  usage = d.usage;
  format = format_ ? *format_ : PelFmt(pel_fmt_type(d.format));
}

Surface::~Surface() {
  if (surface) surface->release();
}

Image* Surface::create_compatible() {
  raise(CORVA_LOCATION("corva::g::d3d::Surface::create_compatible"),
        Exception("d3d::Surface cannot create a compatible image."));
}

void Surface::lock(Lock& l, const Rect* rect, int32_t mode) {
  const Rect r = rect ? *rect : Rect{0, 0, width, height};
  // Discard is passed on only for dynamic surfaces; write_discard on any other surface becomes an
  // ordinary lock with no flags.
  uint32_t flags = 0;
  if (mode == lock_mode::read_only)
    flags = sd::lock_read_only;
  else if (mode == lock_mode::write_discard && (usage & sd::usage_dynamic))
    flags = sd::lock_discard;
  sd::LockedRect locked;
  const sd::Rect area{r.left, r.top, r.right, r.bottom};
  check_res(surface ? surface->lock_rect(locked, &area, flags) : sd::invalid_call);
  l.image = this;
  l.mode = mode;
  l.rect = r;
  l.pixels = static_cast<uint8_t*>(locked.bits);
  l.pitch = locked.pitch;
}

void Surface::unlock(Lock& l) {
  check_res(surface ? surface->unlock_rect() : sd::invalid_call);
  // A written level of a default-pool texture must reach the device.
  if (l.mode != lock_mode::read_only && written_texture) written_texture->upload_pending = true;
}

}  // namespace d3d
}  // namespace g
}  // namespace corva
