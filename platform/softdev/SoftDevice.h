#pragma once
// The software graphics device: a reference-counted factory, device,
// textures, surfaces and vertex buffers kept in memory. It offers what the
// device layer asks of a graphics driver: adapters with their modes and
// capabilities, format checks, resources in pools, locks, clears, copies and
// device loss with reset. A test configuration describes the adapters, and
// failure injection and call counters let tests drive and observe it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace softdev {

// Results (the values the device layer names).
using Result = int32_t;
constexpr Result ok = 0;
constexpr Result out_of_memory = static_cast<Result>(0x8007000Eu);
constexpr Result out_of_video_memory = static_cast<Result>(0x8876017Cu);
constexpr Result not_found = static_cast<Result>(0x88760866u);
constexpr Result device_lost = static_cast<Result>(0x88760868u);
constexpr Result device_not_reset = static_cast<Result>(0x88760869u);
constexpr Result not_available = static_cast<Result>(0x8876086Au);
constexpr Result invalid_call = static_cast<Result>(0x8876086Cu);

constexpr uint32_t four_cc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// Surface formats.
namespace fmt {
constexpr uint32_t unknown = 0, r8g8b8 = 20, a8r8g8b8 = 21, x8r8g8b8 = 22, r5g6b5 = 23, x1r5g5b5 = 24,
                   a1r5g5b5 = 25, a4r4g4b4 = 26, r3g3b2 = 27, a8 = 28, a8r3g3b2 = 29, x4r4g4b4 = 30,
                   a2b10g10r10 = 31, a8b8g8r8 = 32, x8b8g8r8 = 33, g16r16 = 34, a2r10g10b10 = 35,
                   a16b16g16r16 = 36, a8p8 = 40, p8 = 41, l8 = 50, a8l8 = 51, a4l4 = 52, v8u8 = 60,
                   l6v5u5 = 61, x8l8v8u8 = 62, q8w8v8u8 = 63, v16u16 = 64, a2w10v10u10 = 67,
                   d16_lockable = 70, d32 = 71, d15s1 = 73, d24s8 = 75, d24x8 = 77, d24x4s4 = 79, d16 = 80,
                   l16 = 81, d32f_lockable = 82, d24fs8 = 83, vertexdata = 100, index16 = 101,
                   index32 = 102, q16w16v16u16 = 110, r16f = 111, g16r16f = 112, a16b16g16r16f = 113,
                   r32f = 114, g32r32f = 115, a32b32g32r32f = 116, cxv8u8 = 117;
constexpr uint32_t multi2_argb8 = four_cc('M', 'E', 'T', '1'), uyvy = four_cc('U', 'Y', 'V', 'Y'),
                   yuy2 = four_cc('Y', 'U', 'Y', '2'), r8g8_b8g8 = four_cc('R', 'G', 'B', 'G'),
                   g8r8_g8b8 = four_cc('G', 'R', 'G', 'B'), dxt1 = four_cc('D', 'X', 'T', '1'),
                   dxt2 = four_cc('D', 'X', 'T', '2'), dxt3 = four_cc('D', 'X', 'T', '3'),
                   dxt4 = four_cc('D', 'X', 'T', '4'), dxt5 = four_cc('D', 'X', 'T', '5');
}  // namespace fmt

// Bytes of one pixel that this device keeps in memory for a format; 0 for a
// format it cannot hold.
int bytes_per_pixel(uint32_t format);

// Device kinds, pools, usages, resource kinds, lock and clear flags.
constexpr uint32_t kind_hal = 1, kind_ref = 2;
constexpr uint32_t pool_default = 0, pool_managed = 1, pool_system = 2, pool_scratch = 3;
constexpr uint32_t usage_render_target = 1, usage_depth_stencil = 2, usage_write_only = 8,
                   usage_dynamic = 0x200;
constexpr uint32_t rtype_surface = 1, rtype_texture = 3, rtype_volume_texture = 4, rtype_cube_texture = 5,
                   rtype_vertex_buffer = 6;
constexpr uint32_t lock_read_only = 0x10, lock_no_overwrite = 0x1000, lock_discard = 0x2000;
constexpr uint32_t clear_target = 1, clear_zbuffer = 2, clear_stencil = 4;
// Present flag: the caller clears the whole render target next. When that
// target is the back buffer, its pixels after the present may be anything
// (here those of an earlier frame): the presented frame takes its memory
// over instead of a copy.
constexpr uint32_t present_discard = 1;
constexpr uint32_t create_software_vp = 0x20, create_hardware_vp = 0x40, create_mixed_vp = 0x80,
                   create_multithreaded = 4, create_pure_device = 0x10;
// Capability bits.
constexpr uint32_t texcaps_pow2 = 2, texcaps_square_only = 0x20, texcaps_cube_map = 0x800,
                   texcaps_volume_map = 0x2000;
constexpr uint32_t devcaps_hw_transform_and_light = 0x10000, devcaps_pure_device = 0x100000;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
  int32_t x = 0, y = 0;
};

struct AdapterIdentifier {
  std::string driver;
  std::string description;
  uint64_t driver_version = 0;
  uint32_t vendor_id = 0, device_id = 0;
};

struct DisplayMode {
  uint32_t width = 0, height = 0, refresh_rate = 0, format = 0;
};

struct Caps {
  uint32_t device_type = 0;
  uint32_t adapter_ordinal = 0;
  uint32_t dev_caps = 0;
  uint32_t texture_caps = 0;
  uint32_t max_texture_width = 0, max_texture_height = 0, max_texture_aspect_ratio = 0;
  uint32_t max_texture_blend_stages = 0, max_simultaneous_textures = 0, max_streams = 0;
  uint32_t vertex_shader_version = 0, pixel_shader_version = 0;
  uint32_t vertex_processing_caps = 0, max_active_lights = 0, max_user_clip_planes = 0;
  uint32_t max_vertex_blend_matrices = 0, max_vertex_blend_matrix_index = 0;
};

struct PresentParameters {
  uint32_t back_buffer_width = 0, back_buffer_height = 0, back_buffer_format = 0, back_buffer_count = 0;
  uint32_t multisample_type = 0, multisample_quality = 0, swap_effect = 0;
  void* device_window = nullptr;
  bool windowed = false;
  bool auto_depth_stencil = false;
  uint32_t auto_depth_stencil_format = 0;
  uint32_t flags = 0;
  uint32_t refresh_rate = 0;
  uint32_t presentation_interval = 0;
};

struct SurfaceDesc {
  uint32_t format = 0, type = 0, usage = 0, pool = 0, multisample_type = 0, multisample_quality = 0;
  uint32_t width = 0, height = 0;
};

struct LockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float min_z = 0, max_z = 1;
};

// A frame as it was presented: rows pitch bytes apart, no bits before the
// first present.
struct PresentedFrame {
  const uint8_t* bits = nullptr;
  int32_t pitch = 0;
  uint32_t width = 0, height = 0, format = 0;
};

struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};
static_assert(sizeof(PaletteEntry) * 256 == 1024, "a palette is 1024 bytes");

// ---------------------------------------------------------------- test setup

// One device kind of an adapter as the test configuration describes it.
struct KindConfig {
  bool present = true;
  Caps caps;
  std::vector<uint32_t> back_buffer_formats;
  std::vector<uint32_t> depth_formats;
  std::vector<uint32_t> multisample_types;
  std::vector<uint32_t> texture_formats;        // plain and dynamic textures
  std::vector<uint32_t> render_target_formats;  // textures and surfaces used as targets
};

struct AdapterConfig {
  AdapterIdentifier identifier;
  DisplayMode display;
  std::vector<DisplayMode> modes;
  KindConfig hal;
  KindConfig ref;
};

struct TestConfig {
  std::vector<AdapterConfig> adapters;
  // Failure injection.
  bool fail_create_factory = false;
  int fail_create_device = 0;   // this many next creations fail
  int fail_create_texture = 0;  // this many next texture creations fail
  bool lose_at_present = false; // the next present loses the device
  int lost_polls = 0;           // polls that still answer lost after a loss
  bool capture_draws = false;   // keep every draw call's vertices in draw_log()
  bool general_path_only = false;  // every pixel through the general stages and blend
  bool plain_spans = false;        // the plain loops of spans and stretches, not their vector forms
  bool no_layer_memo = false;      // every layer drawn anew, even when drawn as last time
};

// One draw call as the device received it (kept while capture_draws is set).
struct DrawRecord {
  uint32_t type = 0, primitives = 0, fvf = 0, stride = 0;
  std::vector<uint8_t> vertices;  // the vertices the call used, in order
  const void* texture0 = nullptr;  // the stage-0 texture bound at the call
  uint32_t src_blend = 0, dest_blend = 0;
};
std::vector<DrawRecord>& draw_log();

// The default: one adapter (this software device), modes 640x480, 800x600,
// 1024x768 and the desktop size at 60 Hz in X8R8G8B8 and R5G6B5; maximum
// texture 2048, no power-of-two rule, no aspect limit, 8 stages, 16 streams,
// no hardware transform and lighting.
AdapterConfig default_adapter(uint32_t desktop_width = 1280, uint32_t desktop_height = 1024);
TestConfig& test_config();
void reset_test_config();
// The desktop the window layer reports: adapter 0's display mode becomes it
// (refresh 60 when 0) and its mode list gains that size.
void set_desktop(uint32_t width, uint32_t height, uint32_t refresh_rate);

// Calls made on devices since the last reset_counters.
struct Counters {
  int set_render_state = 0, set_texture_stage_state = 0, set_sampler_state = 0, set_texture = 0;
  int set_stream_source = 0, set_fvf = 0, set_vertex_shader = 0, set_pixel_shader = 0;
  int set_scissor_rect = 0, set_viewport = 0, set_transform = 0, set_palette_entries = 0;
  int set_current_texture_palette = 0, set_render_target = 0, set_depth_stencil_surface = 0;
  int set_software_vertex_processing = 0;
  int present = 0, reset = 0, clear = 0, create_texture = 0, create_vertex_buffer = 0;
  int update_texture = 0, update_surface = 0, get_render_target_data = 0;
  int begin_scene = 0, end_scene = 0, draw_primitive = 0, draw_primitive_up = 0;
  int stretch_rect = 0;
  int64_t pixels_drawn = 0;  // pixels written by triangles and lines
  int64_t pixels_blended_singly = 0;  // of those, blended one by one by the general blend
  int64_t texels_read_in_steps = 0;   // point-sampled texels read as runs of whole steps
  int layers_kept = 0;                // layers drawn as last time, their pixels kept
  int frames_begun_as_kept = 0;       // frames whose opening layers and fills were given back whole
};
Counters& counters();
void reset_counters();
// Objects of the device alive now (all kinds), to find leaks in tests.
int live_objects();

// ---------------------------------------------------------------- objects

class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual uint32_t add_ref();
  virtual uint32_t release();
  uint32_t references() const { return references_; }

 protected:
  virtual ~Object();

 private:
  uint32_t references_ = 1;
};

class Device;
class Texture;

class Factory : public Object {
 public:
  uint32_t adapter_count() const;
  Result adapter_identifier(uint32_t adapter, uint32_t flags, AdapterIdentifier& out) const;
  Result adapter_display_mode(uint32_t adapter, DisplayMode& out) const;
  uint32_t adapter_mode_count(uint32_t adapter, uint32_t format) const;
  Result enum_adapter_modes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) const;
  Result device_caps(uint32_t adapter, uint32_t kind, Caps& out) const;
  Result check_device_type(uint32_t adapter, uint32_t kind, uint32_t display_format, uint32_t back_buffer_format,
                           bool windowed) const;
  Result check_device_format(uint32_t adapter, uint32_t kind, uint32_t adapter_format, uint32_t usage,
                             uint32_t resource_type, uint32_t format) const;
  Result check_depth_stencil_match(uint32_t adapter, uint32_t kind, uint32_t adapter_format,
                                   uint32_t target_format, uint32_t depth_format) const;
  Result check_multisample_type(uint32_t adapter, uint32_t kind, uint32_t format, bool windowed,
                                uint32_t type) const;
  Result create_device(uint32_t adapter, uint32_t kind, void* focus_window, uint32_t flags,
                       PresentParameters& parameters, Device** out);

 private:
  friend Factory* create_factory(uint32_t version);
  Factory() = default;
  const KindConfig* kind_config(uint32_t adapter, uint32_t kind) const;
};

// The factory, or null when it cannot be made (the version must be 31).
Factory* create_factory(uint32_t version);

// One rectangle of pixels in memory, with guard bands around it.
class Surface : public Object {
 public:
  // A texture level counts its references on its texture.
  uint32_t add_ref() override;
  uint32_t release() override;
  Result desc(SurfaceDesc& out) const;
  Result lock_rect(LockedRect& out, const Rect* rect, uint32_t flags);
  Result unlock_rect();
  bool locked() const { return locked_; }
  // The flags of the last successful lock.
  uint32_t last_lock_flags() const { return last_lock_flags_; }
  // False when anything wrote into the guard bands around the pixels.
  bool guards_intact() const;
  uint8_t* bits() { return memory_.data() + guard; }
  int32_t pitch() const { return pitch_; }
  const SurfaceDesc& description() const { return desc_; }

  static constexpr size_t guard = 64;
  // Changes whenever the pixels may have changed (drawn, cleared, copied
  // into, unlocked); with the serial, unique to this surface, it names the
  // pixels a draw reads.
  uint64_t version() const { return version_; }
  uint64_t serial() const { return serial_; }

  // Runs of at least `shortest` equal texels along each row of an
  // A8R8G8B8 surface, as they are now: row y's runs are runs[row_start[y]]
  // up to runs[row_start[y + 1]]. Found when the surface is asked for them
  // a second time with its pixels unchanged (a picture drawn once a change
  // is not read twice); null until then, and while it is locked.
  struct Run {
    uint32_t x, count;
  };
  struct TexelRuns {
    static constexpr uint32_t shortest = 32;
    uint64_t version = 0;
    std::vector<uint32_t> row_start;
    std::vector<Run> runs;
  };
  const TexelRuns* texel_runs();

 private:
  friend class Device;
  friend class Texture;
  struct Memo;
  Surface(Device* device, Texture* owner, const SurfaceDesc& desc);
  ~Surface() override;
  void changed() { ++version_; }

  Device* device_;
  Texture* owner_;  // a texture level holds no reference on its texture
  SurfaceDesc desc_;
  int32_t pitch_ = 0;
  std::vector<uint8_t> memory_;
  bool locked_ = false;
  uint32_t last_lock_flags_ = 0;
  uint64_t serial_ = 0, version_ = 0;
  std::unique_ptr<Memo> memo_;  // the commands that last made this layer
  std::unique_ptr<TexelRuns> runs_;
  uint64_t runs_asked_ = ~uint64_t(0);  // the version at which runs were last asked for
};

class Texture : public Object {
 public:
  uint32_t level_count() const { return static_cast<uint32_t>(levels_.size()); }
  Result level_desc(uint32_t level, SurfaceDesc& out) const;
  Result surface_level(uint32_t level, Surface** out);
  Result lock_rect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags);
  Result unlock_rect(uint32_t level);
  Result add_dirty_rect(const Rect* rect);
  uint32_t pool() const { return pool_; }
  uint32_t format() const { return format_; }
  uint32_t usage() const { return usage_; }
  Surface* level(uint32_t i) { return i < levels_.size() ? levels_[i] : nullptr; }
  int dirty_marks() const { return dirty_marks_; }

 private:
  friend class Device;
  Texture(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
          uint32_t pool);
  ~Texture() override;

  Device* device_;
  uint32_t usage_, format_, pool_;
  std::vector<Surface*> levels_;
  int dirty_marks_ = 0;
};

class VertexBuffer : public Object {
 public:
  Result lock(uint32_t offset, uint32_t size, void** out, uint32_t flags);
  Result unlock();
  uint32_t size() const { return static_cast<uint32_t>(memory_.size()); }
  uint32_t pool() const { return pool_; }

 private:
  friend class Device;
  VertexBuffer(Device* device, uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool);
  ~VertexBuffer() override;

  Device* device_;
  uint32_t usage_, fvf_, pool_;
  std::vector<uint8_t> memory_;
  bool locked_ = false;
};

// Shaders are opaque to the device layer; the software device keeps none.
class VertexShader : public Object {};
class PixelShader : public Object {};

class Device : public Object {
 public:
  static constexpr int render_state_count = 256, stage_count = 8, stage_state_count = 48,
                       sampler_state_count = 16, stream_count = 16;

  Result test_cooperative_level();
  Result reset(PresentParameters& parameters);
  Result present(const Rect* source, const Rect* destination, void* window, const void* dirty_region,
                 uint32_t flags = 0);

  Result device_caps(Caps& out) const;
  Result create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                        uint32_t pool, Texture** out);
  Result create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool, VertexBuffer** out);
  Result update_texture(Texture* source, Texture* destination);
  Result update_surface(Surface* source, const Rect* source_rect, Surface* destination,
                        const Point* destination_point);
  Result get_render_target_data(Surface* render_target, Surface* destination);

  Result set_render_target(uint32_t index, Surface* target);
  Result get_render_target(uint32_t index, Surface** out);
  Result set_depth_stencil_surface(Surface* surface);
  Result get_depth_stencil_surface(Surface** out);
  Result clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);

  Result set_render_state(uint32_t state, uint32_t value);
  Result set_texture_stage_state(uint32_t stage, uint32_t state, uint32_t value);
  Result set_sampler_state(uint32_t stage, uint32_t state, uint32_t value);
  Result set_texture(uint32_t stage, Texture* texture);
  Result set_stream_source(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride);
  Result set_fvf(uint32_t fvf);
  Result set_vertex_shader(VertexShader* shader);
  Result set_pixel_shader(PixelShader* shader);
  Result set_software_vertex_processing(bool on);
  bool software_vertex_processing() const { return software_vp_; }
  Result set_scissor_rect(const Rect& rect);
  Result set_viewport(const Viewport& viewport);
  Result get_viewport(Viewport& out) const;
  Result set_transform(uint32_t type, const float* matrix16);
  Result set_palette_entries(uint32_t slot, const PaletteEntry* entries);
  Result set_current_texture_palette(uint32_t slot);
  Result begin_scene();
  Result end_scene();
  Result draw_primitive(uint32_t type, uint32_t start, uint32_t count);
  Result draw_primitive_up(uint32_t type, uint32_t count, const void* vertices, uint32_t stride);
  // Copies a rectangle of one surface into a rectangle of another, scaled
  // with point (1) or bilinear (2) filtering. Both must be render targets
  // or default-pool surfaces of 32- or 16-bit colour formats.
  Result stretch_rect(Surface* source, const Rect* source_rect, Surface* destination, const Rect* destination_rect,
                      uint32_t filter);
  // The matrix last set for a transform (view 2, projection 3, texture 16
  // and 17, world 256); identity before any set.
  const float* transform(uint32_t type) const;

  // What a test reads back.
  uint32_t render_state(uint32_t state) const { return state < render_state_count ? render_states_[state] : 0; }
  uint32_t stage_state(uint32_t stage, uint32_t state) const;
  uint32_t sampler_state(uint32_t stage, uint32_t state) const;
  Texture* texture(uint32_t stage) const { return stage < stage_count ? textures_[stage] : nullptr; }
  VertexBuffer* stream(uint32_t i) const { return i < stream_count ? streams_[i].buffer : nullptr; }
  bool lost() const { return lost_; }
  uint32_t flags() const { return flags_; }
  uint32_t kind() const { return kind_; }
  const PresentParameters& parameters() const { return parameters_; }
  // Default-pool objects alive now (a reset is refused while any lives).
  int default_pool_objects() const { return default_objects_; }
  // The back buffer as it was at the last present; its bits hold until the
  // next present.
  PresentedFrame presented() const;
  int palette_slots() const { return static_cast<int>(palettes_.size()); }
  uint32_t current_palette() const { return current_palette_; }

 private:
  friend class Factory;
  friend class Surface;
  friend class Texture;
  friend class VertexBuffer;
  Device(uint32_t adapter, uint32_t kind, const Caps& caps, uint32_t flags, const PresentParameters& parameters);
  ~Device() override;
  void make_implicit_surfaces();
  void drop_implicit_surfaces();
  void reset_states();
  bool implicit_in_use() const;
  // The pipeline: vertices of one draw call through transform, clipping,
  // scan conversion, the two texture stages, fog, alpha test and blending.
  void draw_vertices(uint32_t type, uint32_t primitives, const uint8_t* data, uint32_t stride);
  static int transform_slot(uint32_t type);
  Result clear_now(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);

  // A layer (a render-target texture) drawn from a full clear the way it was
  // drawn last time keeps its pixels: from the clear on, each command into it is compared
  // with last time's, and made only once one differs (the commands that
  // matched are made first). A draw that reads such a target, and anything
  // else that reads or writes pixels, ends its comparison first; no pixels
  // change while commands wait unmade.
  struct MemoCommand;
  bool memo_eligible() const;
  bool memo_frame_eligible() const;
  bool memo_frame_command() const;
  void memo_capture(MemoCommand& c) const;
  void memo_restore(const MemoCommand& c);
  bool memo_clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil);
  bool memo_draw(uint32_t type, uint32_t primitives, const uint8_t* data, uint32_t stride);
  void memo_make_matched(Surface* target);
  void memo_settle(Surface* target);
  void memo_settle();
  void memo_before_change(Surface* changing);
  void memo_forget(Surface* surface);
  void draw_and_mark(uint32_t type, uint32_t primitives, const uint8_t* data, uint32_t stride);

  uint32_t adapter_, kind_;
  Caps caps_;
  uint32_t flags_;
  PresentParameters parameters_;
  bool lost_ = false;
  int polls_left_ = 0;
  int default_objects_ = 0;
  Surface* back_buffer_ = nullptr;
  Surface* depth_buffer_ = nullptr;
  Surface* target_ = nullptr;
  Surface* depth_ = nullptr;
  uint32_t render_states_[render_state_count] = {};
  uint32_t stage_states_[stage_count][stage_state_count] = {};
  uint32_t sampler_states_[stage_count][sampler_state_count] = {};
  Texture* textures_[stage_count] = {};
  struct Stream {
    VertexBuffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
  } streams_[stream_count];
  uint32_t fvf_ = 0;
  VertexShader* vertex_shader_ = nullptr;
  PixelShader* pixel_shader_ = nullptr;
  bool software_vp_ = false;
  bool in_scene_ = false;
  Rect scissor_;
  Viewport viewport_;
  std::vector<std::vector<PaletteEntry>> palettes_;
  uint32_t current_palette_ = 0xFFFF;
  // The presented frame, laid out as the back buffer's memory (guards too),
  // so that a discarding present swaps the two instead of copying.
  std::vector<uint8_t> front_;
  SurfaceDesc front_desc_;
  int32_t front_pitch_ = 0;
  float transforms_[5][16];  // world, view, projection, texture 0, texture 1
  uint64_t palette_version_ = 0;
  std::vector<Surface*> memo_open_;  // targets whose commands are being compared or recorded
};

}  // namespace softdev
}  // namespace platform
