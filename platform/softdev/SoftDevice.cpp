/*
 * Emulates a graphics adapter and device in process memory; a shared test configuration sets what
 * they report and which calls fail. A factory checks requests against that configuration and
 * creates a device, which creates textures and buffers, records state, clears and draws into its
 * current target, and moves the back buffer into a front frame at present. Clears and draws first
 * pass through a memo that may postpone commands equal to last time's, so code that reads or
 * alters pixels from outside must settle it first. Textures and buffers hold references on the
 * device, while its bindings are plain pointers that destructors clear.
 */
#include "platform/softdev/SoftDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "c/g/ImageRow.h"
#include "c/g/PelFmtType.h"

namespace platform {
namespace softdev {

namespace {

// Raised and lowered by Object's constructor and destructor, so it also counts texture levels and
// the surfaces a device makes for itself.
int live = 0;
// Written before and after a surface's pixels and into its row padding. Surface::guards_intact
// looks for it later to find writes that strayed outside the pixels.
constexpr uint8_t guard_byte = 0xA5;
// Largest side of any surface the device makes.
constexpr uint32_t max_side = 16384;

bool contains(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A rectangle that lies inside a width x height area and is not inverted.
bool rect_inside(const Rect& r, uint32_t width, uint32_t height) {
  // The signed tests come first so that the casts are sound: left >= 0 and left <= right make
  // right non-negative. The right and bottom edges are exclusive, so right == 640 fits a width of
  // 640. Empty rectangles pass, and callers that refuse them test for that themselves.
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
         static_cast<uint32_t>(r.right) <= width && static_cast<uint32_t>(r.bottom) <= height;
}

// Copies a block of rows between two surfaces of the same format.
void copy_block(Surface* from, const Rect& r, Surface* to, int32_t x, int32_t y) {
  const int bpp = bytes_per_pixel(from->description().format);
  const size_t row = size_t(r.right - r.left) * bpp;
  // Each side steps by its own pitch, so surfaces of different widths can exchange blocks. Nothing
  // is checked against the surface sizes here; callers must have done that already.
  for (int32_t j = 0; j < r.bottom - r.top; ++j)
    std::memmove(to->bits() + size_t(y + j) * to->pitch() + size_t(x) * bpp,
                 from->bits() + size_t(r.top + j) * from->pitch() + size_t(r.left) * bpp, row);
}

// Fills a rectangle of a surface with a pixel value through the image
// library's fill.
void fill_surface(Surface* s, const Rect& r, int32_t pel_type, uint32_t value) {
  corva::g::ImageRow image;
  image.width = static_cast<int32_t>(s->description().width);
  image.height = static_cast<int32_t>(s->description().height);
  image.format = corva::g::PelFmt(pel_type);
  // The image borrows the surface's memory. Ownership is declared off, and the pointer is taken
  // back below before the image goes out of scope, because the surface remains the owner.
  image.pixels = s->bits();
  image.pitch = s->pitch();
  image.owns_pixels = false;
  corva::g::Rect area{r.left, r.top, r.right, r.bottom};
  image.fill(value, &area);
  image.pixels = nullptr;
}

// These limits take effect elsewhere: create_texture enforces the texture sizes, and with
// texture_caps at 0 check_device_format refuses cube and volume textures. The caller's kind is
// stamped in here and again in Factory::device_caps.
Caps make_caps(uint32_t kind) {
  Caps c;
  c.device_type = kind;
  c.texture_caps = 0;
  c.max_texture_width = 2048;
  c.max_texture_height = 2048;
  c.max_texture_aspect_ratio = 0;
  c.max_texture_blend_stages = 8;
  c.max_simultaneous_textures = 8;
  c.max_streams = 16;
  c.vertex_shader_version = 0xFFFE0000u;
  c.pixel_shader_version = 0xFFFF0000u;
  return c;
}

// The format lists are what the factory's checks and create_texture search. back_buffer_formats
// serves as the list of accepted display formats too, and a multisample list holding just 0 makes
// any other type unavailable.
KindConfig make_kind(uint32_t kind) {
  KindConfig k;
  k.caps = make_caps(kind);
  k.back_buffer_formats = {fmt::x8r8g8b8, fmt::r5g6b5};
  k.depth_formats = {fmt::d32, fmt::d24x8, fmt::d24s8, fmt::d16};
  k.multisample_types = {0};
  k.texture_formats = {fmt::a8r8g8b8, fmt::x8r8g8b8, fmt::r8g8b8, fmt::r5g6b5, fmt::x1r5g5b5, fmt::a1r5g5b5,
                       fmt::a4r4g4b4, fmt::x4r4g4b4, fmt::p8, fmt::a8, fmt::l8};
  k.render_target_formats = {fmt::a8r8g8b8, fmt::x8r8g8b8, fmt::r5g6b5, fmt::x1r5g5b5};
  return k;
}

}  // namespace

// A result of 0 means the format has no known size. create_texture depends on that to refuse such
// formats before a surface computes its pitch from it.
int bytes_per_pixel(uint32_t format) {
  switch (format) {
    case fmt::r3g3b2: case fmt::a8: case fmt::p8: case fmt::l8: case fmt::a4l4:
      return 1;
    case fmt::r5g6b5: case fmt::x1r5g5b5: case fmt::a1r5g5b5: case fmt::a4r4g4b4: case fmt::x4r4g4b4:
    case fmt::a8r3g3b2: case fmt::a8p8: case fmt::a8l8: case fmt::v8u8: case fmt::l6v5u5: case fmt::l16:
    case fmt::d16_lockable: case fmt::d15s1: case fmt::d16: case fmt::index16:
      return 2;
    case fmt::r8g8b8:
      return 3;
    case fmt::a8r8g8b8: case fmt::x8r8g8b8: case fmt::a8b8g8r8: case fmt::x8b8g8r8: case fmt::a2b10g10r10:
    case fmt::a2r10g10b10: case fmt::g16r16: case fmt::x8l8v8u8: case fmt::q8w8v8u8: case fmt::v16u16:
    case fmt::a2w10v10u10: case fmt::d32: case fmt::d24s8: case fmt::d24x8: case fmt::d24x4s4:
    case fmt::index32:
      return 4;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- test setup

AdapterConfig default_adapter(uint32_t desktop_width, uint32_t desktop_height) {
  AdapterConfig a;
  a.identifier.driver = "corva-softdev";
  a.identifier.description = "Corva software device";
  a.identifier.driver_version = 0x0001000000000001ull;
  a.identifier.device_id = 1;
  a.display = DisplayMode{desktop_width, desktop_height, 60, fmt::x8r8g8b8};
  // The desktop size may repeat one of the fixed sizes, hence the search for duplicates below. A
  // 1024x768 desktop gives 3 sizes in 2 formats, 6 modes; a 1920x1080 one gives 8.
  const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {desktop_width, desktop_height}};
  for (uint32_t format : {fmt::x8r8g8b8, fmt::r5g6b5}) {
    for (auto& s : sizes) {
      DisplayMode m{s[0], s[1], 60, format};
      bool known = false;
      for (auto& have : a.modes)
        known |= have.width == m.width && have.height == m.height && have.format == m.format;
      if (!known) a.modes.push_back(m);
    }
  }
  a.hal = make_kind(kind_hal);
  a.ref = make_kind(kind_ref);
  return a;
}

// Built on first use and handed out by reference, so tests edit it in place. Existing devices
// notice some edits, since create_texture, reset, present and the memo read it again, but a
// device's caps were copied when it was created.
TestConfig& test_config() {
  static TestConfig config = [] {
    TestConfig c;
    c.adapters.push_back(default_adapter());
    return c;
  }();
  return config;
}

// Assigns into the existing object, so a reference obtained earlier from test_config() stays valid
// and sees the defaults.
void reset_test_config() {
  TestConfig c;
  c.adapters.push_back(default_adapter());
  test_config() = c;
}

// Changes the first adapter, and does nothing without adapters or with a zero side. The new size
// is added to the mode list in both formats where missing, so the desktop mode can be enumerated.
// A mode already listed at that size keeps its old refresh rate.
void set_desktop(uint32_t width, uint32_t height, uint32_t refresh_rate) {
  auto& adapters = test_config().adapters;
  if (adapters.empty() || width == 0 || height == 0) return;
  AdapterConfig& a = adapters[0];
  a.display.width = width;
  a.display.height = height;
  a.display.refresh_rate = refresh_rate ? refresh_rate : 60;
  for (uint32_t format : {fmt::x8r8g8b8, fmt::r5g6b5}) {
    bool known = false;
    for (auto& m : a.modes) known |= m.width == width && m.height == height && m.format == format;
    if (!known) a.modes.push_back(DisplayMode{width, height, a.display.refresh_rate, format});
  }
}

// Most device calls count themselves on entry, before their arguments are checked, so refused
// calls are included. The two create calls count after their null test of out.
Counters& counters() {
  static Counters c;
  return c;
}

void reset_counters() { counters() = Counters(); }

std::vector<DrawRecord>& draw_log() {
  static std::vector<DrawRecord> log;
  return log;
}

int live_objects() { return live; }

// ---------------------------------------------------------------- Object

Object::Object() { ++live; }

uint32_t Object::add_ref() { return ++references_; }

uint32_t Object::release() {
  // The new count is kept in a local because the object, and references_ with it, may be gone by
  // the return.
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

Object::~Object() { --live; }

// ---------------------------------------------------------------- Factory

Factory* create_factory(uint32_t version) {
  if (version != 31 || test_config().fail_create_factory) return nullptr;
  return new Factory;
}

// Gives null for an unknown adapter, for a kind that is neither hal nor ref, and for a kind marked
// not present, so callers need one test. The pointer leads into the live test configuration and
// must not be kept across changes to its adapters.
const KindConfig* Factory::kind_config(uint32_t adapter, uint32_t kind) const {
  auto& adapters = test_config().adapters;
  if (adapter >= adapters.size()) return nullptr;
  const KindConfig* k = kind == kind_hal ? &adapters[adapter].hal : kind == kind_ref ? &adapters[adapter].ref : nullptr;
  return k && k->present ? k : nullptr;
}

uint32_t Factory::adapter_count() const { return static_cast<uint32_t>(test_config().adapters.size()); }

Result Factory::adapter_identifier(uint32_t adapter, uint32_t, AdapterIdentifier& out) const {
  if (adapter >= adapter_count()) return invalid_call;
  out = test_config().adapters[adapter].identifier;
  return ok;
}

Result Factory::adapter_display_mode(uint32_t adapter, DisplayMode& out) const {
  if (adapter >= adapter_count()) return invalid_call;
  out = test_config().adapters[adapter].display;
  return ok;
}

// Uses the same format filter as enum_adapter_modes, so the valid indexes there run from 0 to this
// count less one.
uint32_t Factory::adapter_mode_count(uint32_t adapter, uint32_t format) const {
  if (adapter >= adapter_count()) return 0;
  uint32_t n = 0;
  for (auto& m : test_config().adapters[adapter].modes) n += m.format == format;
  return n;
}

Result Factory::enum_adapter_modes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) const {
  if (adapter >= adapter_count()) return invalid_call;
  for (auto& m : test_config().adapters[adapter].modes) {
    if (m.format != format) continue;
    // The index counts down over matching modes alone. With modes A, B, C where B has another
    // format, index 1 drops to 0 at A, skips B and is found at C.
    if (index-- == 0) {
      out = m;
      return ok;
    }
  }
  return invalid_call;
}

Result Factory::device_caps(uint32_t adapter, uint32_t kind, Caps& out) const {
  const KindConfig* k = kind_config(adapter, kind);
  if (!k) return not_available;
  out = k->caps;
  // The configured caps may carry other values in these two fields, so the answer is stamped with
  // the adapter and kind that were asked about.
  out.device_type = kind;
  out.adapter_ordinal = adapter;
  return ok;
}

Result Factory::check_device_type(uint32_t adapter, uint32_t kind, uint32_t display_format,
                                  uint32_t back_buffer_format, bool) const {
  const KindConfig* k = kind_config(adapter, kind);
  if (!k) return not_available;
  if (!contains(k->back_buffer_formats, display_format) || !contains(k->back_buffer_formats, back_buffer_format))
    return not_available;
  return ok;
}

Result Factory::check_device_format(uint32_t adapter, uint32_t kind, uint32_t adapter_format, uint32_t usage,
                                    uint32_t resource_type, uint32_t format) const {
  const KindConfig* k = kind_config(adapter, kind);
  if (!k || !contains(k->back_buffer_formats, adapter_format)) return not_available;
  // The order of the tests decides the answer. Vertex and index formats pass whatever the usage;
  // then depth usage is judged by depth formats, even when the render-target bit is set as well;
  // cube and volume textures need their caps bit before any colour list is searched.
  if (format == fmt::vertexdata || format == fmt::index16 || format == fmt::index32) return ok;
  if (usage & usage_depth_stencil)
    return (resource_type == rtype_surface || resource_type == rtype_texture) && contains(k->depth_formats, format)
               ? ok
               : not_available;
  if (resource_type == rtype_cube_texture && !(k->caps.texture_caps & texcaps_cube_map)) return not_available;
  if (resource_type == rtype_volume_texture && !(k->caps.texture_caps & texcaps_volume_map)) return not_available;
  if (usage & usage_render_target) return contains(k->render_target_formats, format) ? ok : not_available;
  return contains(k->texture_formats, format) ? ok : not_available;
}

Result Factory::check_depth_stencil_match(uint32_t adapter, uint32_t kind, uint32_t adapter_format,
                                          uint32_t target_format, uint32_t depth_format) const {
  const KindConfig* k = kind_config(adapter, kind);
  if (!k || !contains(k->back_buffer_formats, adapter_format) || !contains(k->back_buffer_formats, target_format))
    return not_available;
  // Depth formats are not paired with particular targets: any listed depth format goes with any
  // listed target format.
  return contains(k->depth_formats, depth_format) ? ok : not_available;
}

Result Factory::check_multisample_type(uint32_t adapter, uint32_t kind, uint32_t format, bool,
                                       uint32_t type) const {
  const KindConfig* k = kind_config(adapter, kind);
  if (!k || !contains(k->back_buffer_formats, format)) return not_available;
  return contains(k->multisample_types, type) ? ok : not_available;
}

Result Factory::create_device(uint32_t adapter, uint32_t kind, void*, uint32_t flags,
                              PresentParameters& parameters, Device** out) {
  if (!out) return invalid_call;
  *out = nullptr;
  TestConfig& config = test_config();
  // A countdown of failures to come: a value of 2 makes the next two calls fail, whatever their
  // other arguments, and the third go through.
  if (config.fail_create_device > 0) {
    --config.fail_create_device;
    return not_available;
  }
  const KindConfig* k = kind_config(adapter, kind);
  if (!k) return not_available;
  // Exactly one of the three vertex processing flags must be set. None leaves 0 and two leave a
  // combined value, and neither equals a single flag, so both are refused.
  const uint32_t vp = flags & (create_software_vp | create_hardware_vp | create_mixed_vp);
  if (vp != create_software_vp && vp != create_hardware_vp && vp != create_mixed_vp) return invalid_call;
  if (vp != create_software_vp && !(k->caps.dev_caps & devcaps_hw_transform_and_light)) return invalid_call;
  // A windowed device takes the desktop's format. It is written into the caller's parameters
  // before the check below, so the caller sees the format that was used.
  if (parameters.windowed) parameters.back_buffer_format = config.adapters[adapter].display.format;
  if (!contains(k->back_buffer_formats, parameters.back_buffer_format)) return invalid_call;
  if (parameters.back_buffer_width == 0 || parameters.back_buffer_height == 0 ||
      parameters.back_buffer_width > max_side || parameters.back_buffer_height > max_side)
    return invalid_call;
  if (parameters.auto_depth_stencil && !contains(k->depth_formats, parameters.auto_depth_stencil_format))
    return invalid_call;
  if (!contains(k->multisample_types, parameters.multisample_type)) return invalid_call;
  Caps caps;
  // The result needs no test, since kind_config already found this adapter and kind above.
  device_caps(adapter, kind, caps);
  *out = new Device(adapter, kind, caps, flags, parameters);
  return ok;
}

// ---------------------------------------------------------------- Surface

Surface::Surface(Device* device, Texture* owner, const SurfaceDesc& desc)
    : device_(device), owner_(owner), desc_(desc) {
  // Serials tell a surface from a later one allocated at the same address. The memo compares them
  // along with the texture pointers.
  static uint64_t serials = 0;
  serial_ = ++serials;
  const int bpp = bytes_per_pixel(desc.format);
  // Rows are rounded up to a multiple of 4 bytes: 3 pixels of 2 bytes make 6, (6 + 3) & ~3 gives a
  // pitch of 8, and the 2 bytes left over become guarded padding.
  pitch_ = static_cast<int32_t>((size_t(desc.width) * bpp + 3) & ~size_t(3));
  // The layout is a guard band, height rows of pitch bytes, and a second guard band.
  memory_.assign(size_t(pitch_) * desc.height + 2 * guard, 0);
  std::memset(memory_.data(), guard_byte, guard);
  std::memset(memory_.data() + memory_.size() - guard, guard_byte, guard);
  // Row padding is guarded too.
  const size_t used = size_t(desc.width) * bpp;
  for (uint32_t y = 0; y < desc.height; ++y)
    std::memset(bits() + size_t(y) * pitch_ + used, guard_byte, size_t(pitch_) - used);
  // A texture's levels are skipped here and below, because the texture counts itself once and
  // holds the single reference on the device for its whole chain.
  if (!owner_ && device_ && desc.pool == pool_default) {
    ++device_->default_objects_;
  }
  if (!owner_ && device_) device_->add_ref();
}

Surface::~Surface() {
  if (!owner_ && device_) {
    // Settled first, while this surface's memory still exists, because postponed commands may
    // still have to draw into it or read it.
    device_->memo_settle();
    device_->memo_forget(this);
    if (device_->target_ == this) device_->target_ = nullptr;
    if (device_->depth_ == this) device_->depth_ = nullptr;
    if (desc_.pool == pool_default) --device_->default_objects_;
    // Must stay last: this may drop the final reference and destroy the device that the lines
    // above use.
    device_->release();
  }
}

// A level's references are counted on its texture, so holding one level keeps the whole chain
// alive. Standalone surfaces count for themselves.
uint32_t Surface::add_ref() { return owner_ ? owner_->add_ref() : Object::add_ref(); }

uint32_t Surface::release() { return owner_ ? owner_->release() : Object::release(); }

bool Surface::guards_intact() const {
  const int bpp = bytes_per_pixel(desc_.format);
  // One loop covers both bands, stepping in from the start and from the end of the memory.
  for (size_t i = 0; i < guard; ++i)
    if (memory_[i] != guard_byte || memory_[memory_.size() - 1 - i] != guard_byte) return false;
  const size_t used = size_t(desc_.width) * bpp;
  for (uint32_t y = 0; y < desc_.height; ++y)
    for (size_t x = used; x < size_t(pitch_); ++x)
      if (memory_[guard + size_t(y) * pitch_ + x] != guard_byte) return false;
  return true;
}

// Finds stretches of equal texels in each row and caches them by version. Null means that no runs
// are on offer: another format, a locked surface, or the first request for this version. The
// returned table is rewritten in place when a later version is scanned.
const Surface::TexelRuns* Surface::texel_runs() {
  if (desc_.format != fmt::a8r8g8b8 || locked_) return nullptr;
  if (runs_ && runs_->version == version_) return runs_.get();
  // The first request for a version is just noted and the scan waits for a second one, so a
  // surface that changes between requests does not pay for a scan each time.
  if (runs_asked_ != version_) {
    runs_asked_ = version_;
    return nullptr;
  }
  if (!runs_) runs_ = std::make_unique<TexelRuns>();
  TexelRuns& r = *runs_;
  r.version = version_;
  // row_start gets height + 1 entries, and the runs of row y lie from row_start[y] up to
  // row_start[y + 1]. Rows with 2, 0 and 1 runs give 0, 2, 2, 3.
  r.row_start.assign(1, 0);
  r.runs.clear();
  for (uint32_t y = 0; y < desc_.height; ++y) {
    const uint8_t* row = bits() + size_t(y) * pitch_;
    uint32_t x = 0;
    while (x < desc_.width) {
      uint32_t first, next;
      std::memcpy(&first, row + size_t(x) * 4, 4);
      uint32_t end = x + 1;
      while (end < desc_.width && (std::memcpy(&next, row + size_t(end) * 4, 4), next == first)) ++end;
      // Stretches under the shortest length are left out, so the runs of a row need not cover it.
      if (end - x >= TexelRuns::shortest) r.runs.push_back(Run{x, end - x});
      x = end;
    }
    r.row_start.push_back(uint32_t(r.runs.size()));
  }
  return runs_.get();
}

Result Surface::desc(SurfaceDesc& out) const {
  out = desc_;
  return ok;
}

Result Surface::lock_rect(LockedRect& out, const Rect* rect, uint32_t flags) {
  out = LockedRect();
  if (locked_) return invalid_call;
  // The caller is about to see the pixels directly, so postponed commands have to be resolved
  // before the pointer is handed out.
  if (device_) device_->memo_settle();
  // Default-pool memory is only reachable for dynamic textures and for
  // lockable back buffers.
  if (desc_.pool == pool_default && !(desc_.usage & usage_dynamic)) {
    const bool lockable_back_buffer =
        device_ && this == device_->back_buffer_ && (device_->parameters_.flags & 1);
    if (!lockable_back_buffer) return invalid_call;
  }
  if ((flags & lock_discard) && !(desc_.usage & usage_dynamic)) return invalid_call;
  Rect r{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)};
  if (rect) {
    // rect_inside accepts empty rectangles, so they are refused separately here.
    if (!rect_inside(*rect, desc_.width, desc_.height) || rect->left == rect->right || rect->top == rect->bottom)
      return invalid_call;
    r = *rect;
  }
  const int bpp = bytes_per_pixel(desc_.format);
  out.pitch = pitch_;
  // Points at the rectangle's first pixel, not the surface's. With a pitch of 2560 and 4-byte
  // pixels, left 10 and top 2 give an offset of 2 * 2560 + 40 = 5160 bytes.
  out.bits = bits() + size_t(r.top) * pitch_ + size_t(r.left) * bpp;
  locked_ = true;
  last_lock_flags_ = flags;
  return ok;
}

Result Surface::unlock_rect() {
  if (!locked_) return invalid_call;
  locked_ = false;
  // Marked as changed after any lock, even one used just for reading, so texel runs and memos
  // based on the old version are not reused.
  changed();
  return ok;
}

// ---------------------------------------------------------------- Texture

Texture::Texture(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                 uint32_t format, uint32_t pool)
    : device_(device), usage_(usage), format_(format), pool_(pool) {
  device_->add_ref();
  if (pool_ == pool_default) ++device_->default_objects_;
  for (uint32_t i = 0; i < levels; ++i) {
    SurfaceDesc d;
    d.format = format;
    d.type = rtype_surface;
    d.usage = usage;
    d.pool = pool;
    // Each level halves both sides, with 1 as the floor. Level 5 of a 64x16 texture is 2x1: 64 >>
    // 5 is 2, and 16 >> 5 is 0, raised to 1.
    d.width = std::max(1u, width >> i);
    d.height = std::max(1u, height >> i);
    levels_.push_back(new Surface(device, this, d));
  }
}

Texture::~Texture() {
  // Commands not made yet may read this texture, or draw into it.
  device_->memo_settle();
  for (Surface* s : levels_) device_->memo_forget(s);
  // Bindings hold no reference, so they must be cleared here or the device would keep pointers to
  // a dead texture. This follows the settle, whose replayed commands may need the texture and
  // which puts the bindings back afterwards.
  for (auto& t : device_->textures_)
    if (t == this) t = nullptr;
  for (Surface* s : levels_) {
    if (device_->target_ == s) device_->target_ = nullptr;
    if (device_->depth_ == s) device_->depth_ = nullptr;
    // Deleted directly, because release() on a level would go to this texture's own count.
    delete s;
  }
  if (pool_ == pool_default) --device_->default_objects_;
  device_->release();
}

Result Texture::level_desc(uint32_t i, SurfaceDesc& out) const {
  if (i >= levels_.size()) return invalid_call;
  out = levels_[i]->description();
  return ok;
}

Result Texture::surface_level(uint32_t i, Surface** out) {
  if (!out) return invalid_call;
  *out = nullptr;
  if (i >= levels_.size()) return invalid_call;
  // This raises the texture's count, and the caller owes one release on the returned level.
  levels_[i]->add_ref();
  *out = levels_[i];
  return ok;
}

Result Texture::lock_rect(uint32_t i, LockedRect& out, const Rect* rect, uint32_t flags) {
  if (i >= levels_.size()) return invalid_call;
  return levels_[i]->lock_rect(out, rect, flags);
}

Result Texture::unlock_rect(uint32_t i) {
  if (i >= levels_.size()) return invalid_call;
  return levels_[i]->unlock_rect();
}

// Validates the rectangle and counts the call. update_texture does not consult dirty areas; it
// copies whole levels.
Result Texture::add_dirty_rect(const Rect* rect) {
  if (rect && !rect_inside(*rect, levels_[0]->description().width, levels_[0]->description().height))
    return invalid_call;
  ++dirty_marks_;
  return ok;
}

// ---------------------------------------------------------------- VertexBuffer

VertexBuffer::VertexBuffer(Device* device, uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool)
    : device_(device), usage_(usage), fvf_(fvf), pool_(pool), memory_(size) {
  device_->add_ref();
  if (pool_ == pool_default) ++device_->default_objects_;
}

VertexBuffer::~VertexBuffer() {
  // Streams hold plain pointers, so they are unbound here. No settle is needed, since the memo
  // keeps its own copies of the vertices.
  for (auto& s : device_->streams_)
    if (s.buffer == this) s = Device::Stream();
  if (pool_ == pool_default) --device_->default_objects_;
  device_->release();
}

Result VertexBuffer::lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  if (!out) return invalid_call;
  *out = nullptr;
  if (locked_) return invalid_call;
  if ((flags & (lock_discard | lock_no_overwrite)) && !(usage_ & usage_dynamic)) return invalid_call;
  // Written as a subtraction because offset + size can wrap in 32 bits: 16 + 0xFFFFFFF8 would come
  // to 8 and look valid.
  if (offset > memory_.size() || size > memory_.size() - offset) return invalid_call;
  locked_ = true;
  *out = memory_.data() + offset;
  return ok;
}

Result VertexBuffer::unlock() {
  if (!locked_) return invalid_call;
  locked_ = false;
  return ok;
}

// ---------------------------------------------------------------- Device

Device::Device(uint32_t adapter, uint32_t kind, const Caps& caps, uint32_t flags,
               const PresentParameters& parameters)
    : adapter_(adapter), kind_(kind), caps_(caps), flags_(flags), parameters_(parameters) {
  software_vp_ = (flags & create_software_vp) != 0;
  reset_states();
  make_implicit_surfaces();
}

Device::~Device() {
  // Textures and vertex buffers hold references on the device, so they are gone by now and the
  // surfaces it made for itself are what remains.
  drop_implicit_surfaces();
}

// Works from parameters_, which must hold the new sizes beforehand: the scissor and viewport cover
// the whole back buffer. Transforms become identity, the 1s going on the diagonal at 0, 5, 10 and
// 15. Palettes are left as they were.
void Device::reset_states() {
  std::fill(std::begin(render_states_), std::end(render_states_), 0u);
  for (auto& s : stage_states_) std::fill(std::begin(s), std::end(s), 0u);
  for (auto& s : sampler_states_) std::fill(std::begin(s), std::end(s), 0u);
  for (auto& t : textures_) t = nullptr;
  for (auto& s : streams_) s = Stream();
  fvf_ = 0;
  vertex_shader_ = nullptr;
  pixel_shader_ = nullptr;
  scissor_ = Rect{0, 0, static_cast<int32_t>(parameters_.back_buffer_width),
                  static_cast<int32_t>(parameters_.back_buffer_height)};
  viewport_ = Viewport{0, 0, parameters_.back_buffer_width, parameters_.back_buffer_height, 0, 1};
  in_scene_ = false;
  for (auto& m : transforms_) {
    std::fill(std::begin(m), std::end(m), 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
}

void Device::make_implicit_surfaces() {
  SurfaceDesc d;
  d.format = parameters_.back_buffer_format;
  d.type = rtype_surface;
  d.usage = usage_render_target;
  d.pool = pool_default;
  d.width = parameters_.back_buffer_width;
  d.height = parameters_.back_buffer_height;
  d.multisample_type = parameters_.multisample_type;
  // The device's own surfaces hold no reference on it and are not counted
  // as default-pool objects of the application.
  back_buffer_ = new Surface(nullptr, nullptr, d);
  // Set after construction, so the constructor saw a null device and took no reference. A
  // reference from a surface that the device itself owns would keep the device alive for good.
  back_buffer_->device_ = this;
  target_ = back_buffer_;
  depth_ = depth_buffer_ = nullptr;
  if (parameters_.auto_depth_stencil) {
    d.format = parameters_.auto_depth_stencil_format;
    d.usage = usage_depth_stencil;
    depth_buffer_ = new Surface(nullptr, nullptr, d);
    depth_buffer_->device_ = this;
    depth_ = depth_buffer_;
  }
}

// Clearing device_ before the release stops the surface's destructor from giving back a reference
// it does not hold. If the application still holds the surface, it lives on without a device.
void Device::drop_implicit_surfaces() {
  memo_settle();
  for (Surface** s : {&back_buffer_, &depth_buffer_}) {
    if (!*s) continue;
    memo_forget(*s);
    if (target_ == *s) target_ = nullptr;
    if (depth_ == *s) depth_ = nullptr;
    (*s)->device_ = nullptr;  // nothing more to tell the device
    (*s)->release();
    *s = nullptr;
  }
}

bool Device::implicit_in_use() const {
  // One reference on each is the device's own, so a count above 1 means the application holds the
  // surface.
  return (back_buffer_ && back_buffer_->references() > 1) || (depth_buffer_ && depth_buffer_->references() > 1);
}

// Each call while lost uses up one poll. With lost_polls at 2, two calls answer device_lost and
// later ones device_not_reset, the point from which reset() is allowed.
Result Device::test_cooperative_level() {
  if (!lost_) return ok;
  if (polls_left_ > 0) {
    --polls_left_;
    return device_lost;
  }
  return device_not_reset;
}

Result Device::reset(PresentParameters& parameters) {
  ++counters().reset;
  memo_settle();
  if (lost_ && polls_left_ > 0) return device_lost;
  // Surviving default-pool objects or outside references to the back or depth buffer block a
  // reset; the application must release them first.
  if (default_objects_ > 0 || implicit_in_use()) return invalid_call;
  if (parameters.windowed) parameters.back_buffer_format = test_config().adapters[adapter_].display.format;
  if (parameters.back_buffer_width == 0 || parameters.back_buffer_height == 0 ||
      parameters.back_buffer_width > max_side || parameters.back_buffer_height > max_side)
    return invalid_call;
  // The refusals come before this line, so a failed reset leaves the old surfaces and states in
  // place. From here the order matters: parameters_ feeds both reset_states and
  // make_implicit_surfaces.
  drop_implicit_surfaces();
  parameters_ = parameters;
  reset_states();
  make_implicit_surfaces();
  lost_ = false;
  return ok;
}

Result Device::present(const Rect* source, const Rect* destination, void*, const void*, uint32_t flags) {
  ++counters().present;
  memo_settle();
  if (lost_) return device_lost;
  TestConfig& config = test_config();
  // Simulates a lost device once: the request is switched off as it is served, and the device then
  // stays lost until a successful reset.
  if (config.lose_at_present) {
    config.lose_at_present = false;
    lost_ = true;
    polls_left_ = config.lost_polls;
    return device_lost;
  }
  if (source && !rect_inside(*source, parameters_.back_buffer_width, parameters_.back_buffer_height))
    return invalid_call;
  (void)destination;
  if (back_buffer_) {
    Surface* b = back_buffer_;
    const SurfaceDesc& d = b->description();
    const bool gapless = size_t(b->pitch()) == size_t(d.width) * bytes_per_pixel(d.format);
    const bool same = front_desc_.width == d.width && front_desc_.height == d.height &&
                      front_desc_.format == d.format && front_.size() == b->memory_.size();
    // The swap avoids a copy but needs a frame of the same shape, so the first present copies.
    // Rows must be without padding because just the end bands are carried over below. A locked
    // buffer is not swapped, since the lock's holder has a pointer into its memory.
    if ((flags & present_discard) && b == target_ && same && gapless && !b->locked()) {
      // The back buffer's memory becomes the frame; the back buffer takes
      // the older frame's, with its own guard bands kept.
      front_.swap(b->memory_);
      // Copied from the outgoing memory instead of being filled afresh, so a damaged band still
      // shows in guards_intact.
      std::memcpy(b->memory_.data(), front_.data(), Surface::guard);
      std::memcpy(b->memory_.data() + b->memory_.size() - Surface::guard,
                  front_.data() + front_.size() - Surface::guard, Surface::guard);
      b->changed();
    } else {
      front_.assign(b->memory_.begin(), b->memory_.end());
    }
    front_desc_ = d;
    front_pitch_ = b->pitch();
  }
  return ok;
}

// Gives an empty frame before the first successful present. The pixels are not copied, so bits is
// good until the next present or the device's end.
PresentedFrame Device::presented() const {
  PresentedFrame f;
  if (front_.empty()) return f;
  f.bits = front_.data() + Surface::guard;
  f.pitch = front_pitch_;
  f.width = front_desc_.width;
  f.height = front_desc_.height;
  f.format = front_desc_.format;
  return f;
}

Result Device::device_caps(Caps& out) const {
  out = caps_;
  return ok;
}

Result Device::create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                              uint32_t pool, Texture** out) {
  if (!out) return invalid_call;
  *out = nullptr;
  ++counters().create_texture;
  TestConfig& config = test_config();
  if (config.fail_create_texture > 0) {
    --config.fail_create_texture;
    return out_of_video_memory;
  }
  if (width == 0 || height == 0 || width > caps_.max_texture_width || height > caps_.max_texture_height)
    return invalid_call;
  if (pool > pool_scratch) return invalid_call;
  if ((usage & (usage_render_target | usage_depth_stencil)) && pool != pool_default) return invalid_call;
  if ((usage & usage_dynamic) && pool == pool_managed) return invalid_call;
  if (bytes_per_pixel(format) == 0) return invalid_call;
  const auto& adapters = config.adapters;
  // The configuration is read live and may have lost adapters since the device was created, so the
  // index is checked again.
  if (adapter_ >= adapters.size()) return invalid_call;
  const KindConfig& k = kind_ == kind_hal ? adapters[adapter_].hal : adapters[adapter_].ref;
  const bool usable = (usage & usage_depth_stencil)  ? contains(k.depth_formats, format)
                      : (usage & usage_render_target) ? contains(k.render_target_formats, format)
                                                      : contains(k.texture_formats, format);
  if (!usable) return invalid_call;
  // Counts levels until both sides have shifted to 0. For 256x64, 256 >> 8 is still 1 and 256 >> 9
  // is 0, which makes 9 levels. A request for 0 levels means the full chain.
  uint32_t chain = 1;
  while ((width >> chain) > 0 || (height >> chain) > 0) ++chain;
  if (levels == 0) levels = chain;
  if (levels > chain) return invalid_call;
  *out = new Texture(this, width, height, levels, usage, format, pool);
  return ok;
}

Result Device::create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool,
                                    VertexBuffer** out) {
  if (!out) return invalid_call;
  *out = nullptr;
  ++counters().create_vertex_buffer;
  // The size limit is 64 MiB, and pools numbered above pool_system are refused.
  if (size == 0 || size > (64u << 20) || pool > pool_system) return invalid_call;
  if ((usage & usage_dynamic) && pool == pool_managed) return invalid_call;
  *out = new VertexBuffer(this, size, usage, fvf, pool);
  return ok;
}

Result Device::update_texture(Texture* source, Texture* destination) {
  ++counters().update_texture;
  if (!source || !destination || source == destination) return invalid_call;
  if (source->pool_ != pool_system || destination->pool_ != pool_default) return invalid_call;
  if (source->format_ != destination->format_) return invalid_call;
  // The destination's levels must match the source's from the top level on.
  if (destination->level_count() > source->level_count()) return invalid_call;
  // The sizes of the levels are compared before anything is copied, so a refusal leaves the
  // destination untouched.
  for (uint32_t i = 0; i < destination->level_count(); ++i) {
    const SurfaceDesc& s = source->levels_[i]->description();
    const SurfaceDesc& d = destination->levels_[i]->description();
    if (s.width != d.width || s.height != d.height) return invalid_call;
  }
  // Postponed draws may read the destination and must see its old texels, so they are resolved
  // before the copy.
  memo_settle();
  for (uint32_t i = 0; i < destination->level_count(); ++i) {
    Surface* s = source->levels_[i];
    const Rect whole{0, 0, static_cast<int32_t>(s->description().width),
                     static_cast<int32_t>(s->description().height)};
    copy_block(s, whole, destination->levels_[i], 0, 0);
    // The new version is how texel runs and later memo comparisons learn that the pixels differ.
    destination->levels_[i]->changed();
  }
  return ok;
}

Result Device::update_surface(Surface* source, const Rect* source_rect, Surface* destination,
                              const Point* destination_point) {
  ++counters().update_surface;
  if (!source || !destination || source == destination) return invalid_call;
  const SurfaceDesc& s = source->description();
  const SurfaceDesc& d = destination->description();
  if (s.pool != pool_system || d.pool != pool_default || s.format != d.format) return invalid_call;
  if (source->locked() || destination->locked()) return invalid_call;
  Rect r{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
  if (source_rect) {
    if (!rect_inside(*source_rect, s.width, s.height)) return invalid_call;
    r = *source_rect;
  }
  const Point at = destination_point ? *destination_point : Point{};
  if (at.x < 0 || at.y < 0) return invalid_call;
  // Blocks are not clipped; they must fit. The sums are made in 64 bits because x can be close to
  // the 32-bit limit. A 64-wide block at x 200 ends at 264 and is refused by a 256-wide surface.
  if (int64_t(at.x) + (r.right - r.left) > int64_t(d.width) || int64_t(at.y) + (r.bottom - r.top) > int64_t(d.height))
    return invalid_call;
  memo_settle();
  copy_block(source, r, destination, at.x, at.y);
  destination->changed();
  return ok;
}

Result Device::get_render_target_data(Surface* render_target, Surface* destination) {
  ++counters().get_render_target_data;
  if (!render_target || !destination || render_target == destination) return invalid_call;
  const SurfaceDesc& s = render_target->description();
  const SurfaceDesc& d = destination->description();
  if (!(s.usage & usage_render_target) || d.pool != pool_system) return invalid_call;
  if (s.format != d.format || s.width != d.width || s.height != d.height) return invalid_call;
  // Without this the copy could miss commands that are still postponed for the render target.
  memo_settle();
  copy_block(render_target, Rect{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)},
             destination, 0, 0);
  destination->changed();
  return ok;
}

Result Device::set_render_target(uint32_t index, Surface* target) {
  ++counters().set_render_target;
  if (index != 0 || !target || !(target->description().usage & usage_render_target)) return invalid_call;
  // No reference is taken; the surface's or its texture's destructor clears target_. The former
  // target's memo stays open, so its postponed commands outlast the switch.
  target_ = target;
  return ok;
}

Result Device::get_render_target(uint32_t index, Surface** out) {
  if (!out) return invalid_call;
  *out = nullptr;
  if (index != 0 || !target_) return not_found;
  target_->add_ref();
  *out = target_;
  return ok;
}

Result Device::set_depth_stencil_surface(Surface* surface) {
  ++counters().set_depth_stencil_surface;
  // Null is accepted and unbinds the depth buffer.
  if (surface && !(surface->description().usage & usage_depth_stencil)) return invalid_call;
  depth_ = surface;
  return ok;
}

Result Device::get_depth_stencil_surface(Surface** out) {
  if (!out) return invalid_call;
  *out = nullptr;
  if (!depth_) return not_found;
  depth_->add_ref();
  *out = depth_;
  return ok;
}

Result Device::clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                     uint32_t stencil) {
  ++counters().clear;
  // True means the memo has taken the clear as a repeat of last time's, and no pixels are written
  // now.
  if (memo_clear(count, rects, flags, colour, z, stencil)) return ok;
  return clear_now(count, rects, flags, colour, z, stencil);
}

Result Device::clear_now(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                         uint32_t stencil) {
  if (count > 0 && !rects) return invalid_call;
  if (flags & ~(clear_target | clear_zbuffer | clear_stencil)) return invalid_call;
  if ((flags & (clear_zbuffer | clear_stencil)) && !depth_) return invalid_call;
  if ((flags & clear_target) && !target_) return invalid_call;
  // Phrased as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(z >= 0.0f && z <= 1.0f)) return invalid_call;
  // Rectangles are validated against the colour target, or against the depth buffer when there is
  // no target.
  Surface* area = target_ ? target_ : depth_;
  if (!area) return invalid_call;
  const SurfaceDesc& a = area->description();
  for (uint32_t i = 0; i < count; ++i)
    if (!rect_inside(rects[i], a.width, a.height)) return invalid_call;
  const Rect whole{0, 0, static_cast<int32_t>(a.width), static_cast<int32_t>(a.height)};
  auto each = [&](auto&& f) {
    if (count == 0) {
      f(whole);
      return;
    }
    for (uint32_t i = 0; i < count; ++i)
      if (rects[i].left < rects[i].right && rects[i].top < rects[i].bottom) f(rects[i]);
  };
  // The depth buffer may be smaller than the target, so a rectangle that passed above can still
  // lie outside it. Such a rectangle is skipped for that surface without failing the call.
  auto inside_of = [](const Rect& r, Surface* s) {
    return rect_inside(r, s->description().width, s->description().height);
  };
  if (flags & clear_target) {
    // A type of 0 means the image library has no matching pixel format, so there is nothing to
    // encode the colour with.
    const int32_t type = corva::g::d3d::pel_fmt_type(target_->description().format);
    if (type == 0) return invalid_call;
    const uint32_t value = corva::g::PelFmt(type).encode(colour);
    each([&](const Rect& r) {
      if (inside_of(r, target_)) fill_surface(target_, r, type, value);
    });
    target_->changed();
  }
  if (flags & (clear_zbuffer | clear_stencil)) {
    const uint32_t format = depth_->description().format;
    const int bpp = bytes_per_pixel(format);
    if (bpp != 2 && bpp != 4) return invalid_call;
    // For 16 bits, z 0.5 becomes 0.5 * 65535 + 0.5 = 32768. The d32 case is computed in double
    // because a float cannot hold 4294967295 exactly.
    uint32_t value;
    if (bpp == 2)
      value = static_cast<uint32_t>(z * 65535.0f + 0.5f);
    else if (format == fmt::d32)
      value = static_cast<uint32_t>(double(z) * 4294967295.0 + 0.5);
    else
      value = static_cast<uint32_t>(z * 16777215.0f + 0.5f) | (stencil << 24);
    each([&](const Rect& r) {
      if (inside_of(r, depth_)) fill_surface(depth_, r, bpp == 2 ? 4 : 3, value);
    });
  }
  return ok;
}

Result Device::set_render_state(uint32_t state, uint32_t value) {
  ++counters().set_render_state;
  if (state >= render_state_count) return invalid_call;
  render_states_[state] = value;
  return ok;
}

Result Device::set_texture_stage_state(uint32_t stage, uint32_t state, uint32_t value) {
  ++counters().set_texture_stage_state;
  if (stage >= stage_count || state >= stage_state_count) return invalid_call;
  stage_states_[stage][state] = value;
  return ok;
}

Result Device::set_sampler_state(uint32_t stage, uint32_t state, uint32_t value) {
  ++counters().set_sampler_state;
  if (stage >= stage_count || state >= sampler_state_count) return invalid_call;
  sampler_states_[stage][state] = value;
  return ok;
}

uint32_t Device::stage_state(uint32_t stage, uint32_t state) const {
  // Out-of-range queries give 0, which a caller cannot tell from a stored 0.
  return stage < stage_count && state < stage_state_count ? stage_states_[stage][state] : 0;
}

uint32_t Device::sampler_state(uint32_t stage, uint32_t state) const {
  return stage < stage_count && state < sampler_state_count ? sampler_states_[stage][state] : 0;
}

Result Device::set_texture(uint32_t stage, Texture* texture) {
  ++counters().set_texture;
  if (stage >= stage_count) return invalid_call;
  if (texture && texture->pool() == pool_system) return invalid_call;
  // Takes no reference; the texture's destructor unbinds it.
  textures_[stage] = texture;
  return ok;
}

Result Device::set_stream_source(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  ++counters().set_stream_source;
  if (stream >= stream_count) return invalid_call;
  // An offset equal to the size is accepted here, and draw_primitive then finds no room for
  // vertices. The stride is not checked until then either.
  if (buffer && offset > buffer->size()) return invalid_call;
  streams_[stream] = Stream{buffer, offset, stride};
  return ok;
}

Result Device::set_fvf(uint32_t fvf) {
  ++counters().set_fvf;
  fvf_ = fvf;
  return ok;
}

Result Device::set_vertex_shader(VertexShader* shader) {
  ++counters().set_vertex_shader;
  vertex_shader_ = shader;
  return ok;
}

Result Device::set_pixel_shader(PixelShader* shader) {
  ++counters().set_pixel_shader;
  pixel_shader_ = shader;
  return ok;
}

Result Device::set_software_vertex_processing(bool on) {
  ++counters().set_software_vertex_processing;
  if (!(flags_ & create_mixed_vp)) return invalid_call;
  software_vp_ = on;
  return ok;
}

Result Device::set_scissor_rect(const Rect& rect) {
  ++counters().set_scissor_rect;
  if (rect.left > rect.right || rect.top > rect.bottom) return invalid_call;
  scissor_ = rect;
  return ok;
}

Result Device::set_viewport(const Viewport& v) {
  ++counters().set_viewport;
  if (!target_) return invalid_call;
  const SurfaceDesc& d = target_->description();
  // The subtractions cannot wrap because x and y were compared first. On a 640-wide target, x 600
  // leaves 40, so a width of 50 is refused.
  if (v.x > d.width || v.y > d.height || v.width > d.width - v.x || v.height > d.height - v.y) return invalid_call;
  viewport_ = v;
  return ok;
}

Result Device::get_viewport(Viewport& out) const {
  out = viewport_;
  return ok;
}

Result Device::set_transform(uint32_t type, const float* matrix16) {
  ++counters().set_transform;
  if (!matrix16) return invalid_call;
  const int slot = transform_slot(type);
  // Types without a slot are accepted and dropped, so the call still succeeds.
  if (slot >= 0) std::copy(matrix16, matrix16 + 16, transforms_[slot]);
  return ok;
}

Result Device::set_palette_entries(uint32_t slot, const PaletteEntry* entries) {
  ++counters().set_palette_entries;
  if (!entries || slot > 0xFFFF) return invalid_call;
  // Postponed draws record a palette's slot and version but not its colours, so they must be made
  // before the entries are overwritten.
  memo_settle();
  // Growing can leave empty slots: setting slot 3 first leaves 0 to 2 without entries, and
  // set_current_texture_palette refuses those.
  if (slot >= palettes_.size()) palettes_.resize(slot + 1);
  palettes_[slot].assign(entries, entries + 256);
  ++palette_version_;
  return ok;
}

Result Device::set_current_texture_palette(uint32_t slot) {
  ++counters().set_current_texture_palette;
  if (slot >= palettes_.size() || palettes_[slot].empty()) return invalid_call;
  current_palette_ = slot;
  return ok;
}

Result Device::begin_scene() {
  ++counters().begin_scene;
  if (in_scene_) return invalid_call;
  in_scene_ = true;
  return ok;
}

Result Device::end_scene() {
  ++counters().end_scene;
  if (!in_scene_) return invalid_call;
  in_scene_ = false;
  return ok;
}

namespace {
// Vertices a primitive count of a type uses.
uint64_t vertices_of(uint32_t type, uint32_t count) {
  // Type 4 with a count of 10 uses 30 vertices, and type 5 uses 12. Widening before the arithmetic
  // keeps large counts from wrapping in 32 bits.
  switch (type) {
    case 1: return count;
    case 2: return uint64_t(count) * 2;
    case 3: return uint64_t(count) + 1;
    case 4: return uint64_t(count) * 3;
    default: return uint64_t(count) + 2;
  }
}
}  // namespace

Result Device::draw_primitive(uint32_t type, uint32_t start, uint32_t count) {
  ++counters().draw_primitive;
  if (type < 1 || type > 6) return invalid_call;
  const Stream& s = streams_[0];
  if (!s.buffer || s.stride == 0 || s.buffer->locked_) return invalid_call;
  // Worked in 64 bits for the same reason. With 480 bytes, stride 20 and start 6, first is 120: 6
  // primitives of type 4 need 360 bytes and just fit, while 7 need 420 and are refused.
  const uint64_t first = uint64_t(s.offset) + uint64_t(start) * s.stride;
  const uint64_t bytes = vertices_of(type, count) * s.stride;
  if (first > s.buffer->size() || bytes > s.buffer->size() - first) return invalid_call;
  if (count > 0 && !memo_draw(type, count, s.buffer->memory_.data() + first, s.stride))
    draw_and_mark(type, count, s.buffer->memory_.data() + first, s.stride);
  return ok;
}

Result Device::draw_primitive_up(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) {
  ++counters().draw_primitive_up;
  if (type < 1 || type > 6 || !vertices || stride == 0) return invalid_call;
  // Drawing from user memory unbinds stream 0.
  streams_[0] = Stream();
  const uint8_t* data = static_cast<const uint8_t*>(vertices);
  if (count > 0 && !memo_draw(type, count, data, stride)) draw_and_mark(type, count, data, stride);
  return ok;
}

// ---------------------------------------------------------------- layers kept

// What a draw reads of the device besides its vertices, and what a clear is
// asked; compared byte for byte (every byte is set, padding included).
struct Device::MemoCommand {
  // Device state that a draw starts to read has to be added here and to memo_capture and
  // memo_restore; otherwise draws that differ in it would count as equal. Two stages are recorded.
  struct State {
    uint32_t render_states[render_state_count];
    uint32_t stage_states[2][stage_state_count];
    uint32_t sampler_states[2][sampler_state_count];
    float transforms[5][16];
    Viewport viewport;
    Rect scissor;
    uint32_t fvf, current_palette;
    uint64_t palette_version;
    Texture* textures[2];
    uint64_t texture_serial[2], texture_version[2];
    // A clear's arguments; a draw's call.
    uint32_t clear, count, flags, colour, stencil, type, primitives, stride;
    float z;
    uint32_t unused;
  } state;
  std::vector<uint8_t> bytes;  // a draw's vertices, a clear's rectangles

  bool operator==(const MemoCommand& o) const {
    // Raw bytes are compared, so 0.0f and -0.0f count as different, which costs a redraw at worst.
    return std::memcmp(&state, &o.state, sizeof state) == 0 && bytes == o.bytes;
  }
};

struct Surface::Memo {
  // While comparing, the commands matched so far are the first `matched` entries of this list and
  // `now` is empty. At the first difference they move into `now`, and recording goes on there.
  std::vector<Device::MemoCommand> last;  // the commands that last made the target
  uint64_t version_after = 0;             // its version then: nothing touched it since
  bool open = false, comparing = false;
  size_t matched = 0;                     // commands found as last time, not made
  std::vector<Device::MemoCommand> now;   // the commands made this time
  // A target drawn otherwise time after time is not compared for a while.
  int misses = 0, rest = 0;
  // The back buffer's memo covers only how a frame begins: its clear, then
  // layers drawn over it and fills; the pixels those commands left are
  // kept, to be given back whole.
  bool frame = false;
  // A copy of the surface's whole memory, guard bands included, so its size can be checked against
  // memory_ before it is given back.
  std::vector<uint8_t> pixels;
};

// Layers: render-target textures. (The back buffer keeps only how its
// frames begin; see memo_frame_eligible.)
bool Device::memo_eligible() const {
  return target_ && target_->owner_ && (target_->desc_.usage & usage_render_target) &&
         !test_config().no_layer_memo && !test_config().capture_draws;
}

// The back buffer, for how its frames begin.
bool Device::memo_frame_eligible() const {
  return target_ && target_ == back_buffer_ && !test_config().no_layer_memo && !test_config().capture_draws;
}

// A command that may belong to a frame's beginning: it reads no texture
// but a layer (a render-target texture, whose own memo tells whether it
// changed). A picture's draw ends the beginning, so a frame of pictures is
// drawn anew every time.
bool Device::memo_frame_command() const {
  // A second texture ends the beginning even when it is a layer itself.
  if (textures_[1]) return false;
  Surface* l = textures_[0] ? textures_[0]->level(0) : nullptr;
  return !textures_[0] || (l && l->owner_ && (l->desc_.usage & usage_render_target));
}

namespace {
template <class State>
void clear_state(State& state) {
  // memset also sets the padding bytes, which the memcmp in MemoCommand compares.
  std::memset(static_cast<void*>(&state), 0, sizeof state);
}
}  // namespace

// The state a draw reads, with what its textures and palette hold now.
void Device::memo_capture(MemoCommand& c) const {
  MemoCommand::State& st = c.state;
  clear_state(st);
  std::memcpy(st.render_states, render_states_, sizeof st.render_states);
  for (int i = 0; i < 2; ++i) {
    std::memcpy(st.stage_states[i], stage_states_[i], sizeof st.stage_states[i]);
    std::memcpy(st.sampler_states[i], sampler_states_[i], sizeof st.sampler_states[i]);
    st.textures[i] = textures_[i];
    if (Surface* l = textures_[i] ? textures_[i]->level(0) : nullptr) {
      // The pointer alone would miss new texels, or a new texture at an old address; the serial
      // and version reveal both.
      st.texture_serial[i] = l->serial_;
      st.texture_version[i] = l->version_;
    }
  }
  std::memcpy(st.transforms, transforms_, sizeof st.transforms);
  st.viewport = viewport_;
  st.scissor = scissor_;
  st.fvf = fvf_;
  st.current_palette = current_palette_;
  st.palette_version = palette_version_;
}

// That state given back to the device.
void Device::memo_restore(const MemoCommand& c) {
  const MemoCommand::State& st = c.state;
  std::memcpy(render_states_, st.render_states, sizeof render_states_);
  for (int i = 0; i < 2; ++i) {
    std::memcpy(stage_states_[i], st.stage_states[i], sizeof st.stage_states[i]);
    std::memcpy(sampler_states_[i], st.sampler_states[i], sizeof st.sampler_states[i]);
    textures_[i] = st.textures[i];
  }
  std::memcpy(transforms_, st.transforms, sizeof transforms_);
  viewport_ = st.viewport;
  scissor_ = st.scissor;
  fvf_ = st.fvf;
  // palette_version_ is not given back: set_palette_entries settles before changing it, so waiting
  // commands were captured under the present version.
  current_palette_ = st.current_palette;
}

bool Device::memo_clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                        uint32_t stencil) {
  (void)rects;
  // Only a whole clear of a target's colour, asked rightly, begins.
  const bool frame = memo_frame_eligible();
  const bool whole = count == 0 && flags == clear_target && (memo_eligible() || frame) && z >= 0.0f &&
                     z <= 1.0f && corva::g::d3d::pel_fmt_type(target_->description().format) != 0;
  // A new clear ends the recording that was open on this target, so the previous round is judged
  // before the next one starts.
  if (target_ && target_->memo_ && target_->memo_->open) memo_settle(target_);
  if (!whole) {
    // The caller makes this clear now, and other targets' postponed commands may still need the
    // old pixels.
    memo_before_change(target_);
    return false;
  }
  if (!target_->memo_) target_->memo_ = std::make_unique<Surface::Memo>();
  Surface::Memo& m = *target_->memo_;
  if (m.rest > 0) {
    // Each whole clear uses up one turn of the rest. The old commands and pixels are dropped, so
    // the first round afterwards records afresh.
    --m.rest;
    m.last.clear();
    m.pixels.clear();
    memo_before_change(target_);
    return false;
  }
  MemoCommand c;
  clear_state(c.state);
  c.state.clear = 1;
  c.state.flags = flags;
  c.state.colour = colour;
  c.state.z = z;
  c.state.stencil = stencil;
  m.open = true;
  m.matched = 0;
  m.now.clear();
  m.frame = frame;
  memo_open_.push_back(target_);
  // A layer untouched since it was made keeps its pixels; a frame's are
  // given back whole.
  if ((frame || m.version_after == target_->version_) && !m.last.empty() && m.last.front() == c) {
    // The clear matches and stays unmade. It counts as the first matched command, and the draws
    // that follow are compared from index 1.
    m.comparing = true;
    m.matched = 1;
    return true;
  }
  m.comparing = false;
  m.now.push_back(std::move(c));
  memo_before_change(target_);
  return false;
}

bool Device::memo_draw(uint32_t type, uint32_t primitives, const uint8_t* data, uint32_t stride) {
  // A texture the draw reads holds its final pixels first.
  for (int i = 0; i < 2; ++i)
    if (Surface* l = textures_[i] ? textures_[i]->level(0) : nullptr)
      if (l->memo_ && l->memo_->open) memo_settle(l);
  Surface::Memo* m = target_ && target_->memo_ && target_->memo_->open ? target_->memo_.get() : nullptr;
  if (m && m->frame && !memo_frame_command()) {
    memo_settle(target_);
    m = nullptr;
  }
  if (!m) {
    // With no recording open the draw goes straight to the target, so targets that may still read
    // its old pixels are brought up to date first.
    memo_before_change(target_);
    return false;
  }
  MemoCommand c;
  memo_capture(c);
  MemoCommand::State& st = c.state;
  st.type = type;
  st.primitives = primitives;
  st.stride = stride;
  // The vertices are copied because the command may be made much later, when the buffer has been
  // rewritten or freed.
  c.bytes.assign(data, data + size_t(vertices_of(type, primitives)) * stride);
  if (m->comparing) {
    if (m->matched < m->last.size() && m->last[m->matched] == c) {
      ++m->matched;
      return true;
    }
    // Reached when the draw differs or the old list has run out. With clear, A, B last time and
    // clear, A, X now, the clear and A are made here, then X is recorded and the caller draws it.
    memo_make_matched(target_);
  }
  m->now.push_back(std::move(c));
  memo_before_change(target_);
  return false;
}

void Device::draw_and_mark(uint32_t type, uint32_t primitives, const uint8_t* data, uint32_t stride) {
  draw_vertices(type, primitives, data, stride);
  if (target_) target_->changed();
}

// Pixels of `changing` are about to change: every other target's commands
// that matched and wait unmade, which may read them, are made now.
void Device::memo_before_change(Surface* changing) {
  // memo_make_matched must not open or settle a memo, because that would alter memo_open_ during
  // this loop.
  for (Surface* s : memo_open_)
    if (s != changing && s->memo_->comparing && s->memo_->matched > 0) memo_make_matched(s);
}

// A target's commands that matched last time's are made now, each on the
// state it was given, and the target goes on recording.
void Device::memo_make_matched(Surface* target) {
  Surface::Memo& m = *target->memo_;
  // Switched off before the call below, which would otherwise come back to this target and make
  // its commands twice.
  m.comparing = false;
  memo_before_change(target);
  // The caller is in the middle of its own command, so the device's state and target are saved
  // here and put back after the replay.
  MemoCommand saved;
  memo_capture(saved);
  Surface* const current_target = target_;
  target_ = target;
  for (size_t i = 0; i < m.matched; ++i) {
    const MemoCommand& c = m.last[i];
    if (c.state.clear) {
      // clear_now and draw_and_mark are called directly, so replayed commands pass round both the
      // memo and the call counters.
      clear_now(0, nullptr, c.state.flags, c.state.colour, c.state.z, c.state.stencil);
      continue;
    }
    memo_restore(c);
    draw_and_mark(c.state.type, c.state.primitives, c.bytes.data(), c.state.stride);
  }
  target_ = current_target;
  memo_restore(saved);
  // The made commands become the start of this time's recording. Those after them in `last` did
  // not recur and are dropped when the memo settles.
  m.now.assign(std::make_move_iterator(m.last.begin()),
               std::make_move_iterator(m.last.begin() + std::ptrdiff_t(m.matched)));
  m.matched = 0;
}

// A target's comparison ends: drawn as last time, it keeps its pixels;
// otherwise what matched is made, and this time's commands are kept.
void Device::memo_settle(Surface* target) {
  Surface::Memo& m = *target->memo_;
  if (!m.open) return;
  bool kept = false;
  // The whole old list must have recurred. If 3 of 4 commands matched, the 3 are made below and
  // become the new list, and the round counts as a miss.
  if (m.comparing && m.matched == m.last.size()) {
    kept = true;
    if (!m.frame) {
      // The layer still holds the pixels these commands left last time, so nothing has to be
      // drawn.
      ++counters().layers_kept;
    } else if (m.matched > 1 && m.pixels.size() == target->memory_.size()) {
      // A frame begun as last time: its pixels given back whole.
      std::memcpy(target->memory_.data(), m.pixels.data(), m.pixels.size());
      target->changed();
      ++counters().frames_begun_as_kept;
    } else {
      // Made now, and its pixels kept for the next time when more than a
      // clear made them.
      const bool worth = m.matched > 1;
      memo_make_matched(target);
      m.last = std::move(m.now);
      if (worth) m.pixels = target->memory_;
    }
  } else {
    if (m.comparing) memo_make_matched(target);
    m.last = std::move(m.now);
    m.pixels.clear();
  }
  // Taken after any replay above, so a later difference in version means something else has
  // touched the pixels.
  m.version_after = target->version_;
  m.open = false;
  m.comparing = false;
  m.matched = 0;
  m.now.clear();
  memo_open_.erase(std::find(memo_open_.begin(), memo_open_.end(), target));
  if (kept) {
    // Misses must come in a row to count. The third starts a rest of 30 whole clears, which saves
    // the cost of comparing a target that keeps changing. A first recording counts as a miss too.
    m.misses = 0;
  } else if (++m.misses >= 3) {
    m.misses = 0;
    m.rest = 30;
    m.last.clear();
  }
}

// Ends because settling a target takes it off the list, which relies on the rule that a listed
// target has an open memo.
void Device::memo_settle() {
  while (!memo_open_.empty()) memo_settle(memo_open_.front());
}

// Drops the memo without making its waiting commands, so the destructors and
// drop_implicit_surfaces settle first. A surface with no memo is fine.
void Device::memo_forget(Surface* surface) {
  auto it = std::find(memo_open_.begin(), memo_open_.end(), surface);
  if (it != memo_open_.end()) memo_open_.erase(it);
  surface->memo_.reset();
}

}  // namespace softdev
}  // namespace platform
