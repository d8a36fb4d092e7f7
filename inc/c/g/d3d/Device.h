/*
 * Puts a stateful wrapper in front of one sd::Device, which is null until a device has been made.
 * States should go through the setters here: a call made directly on d3d_device() bypasses the
 * shadow members, so a replay after a reset cannot know of it. Registered resources are held as
 * plain pointers, while the buffer pools share ownership of their buffers.
 */
#pragma once
// The one graphics device: creation from a DeviceMode, shadow copies of the
// render, stage and sampler states, textures, streams, shaders and FVF, loss
// detection at present and reset with replay, the pool of dynamic vertex
// buffers and the table of 256-entry palettes.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "c/g/d3d/D3d.h"
#include "c/g/d3d/DeviceMode.h"

namespace corva {
namespace g {
namespace d3d {

// Incomplete types are enough here because the members hold them only through pointers; code that
// uses a Font or Surface needs its full definition.
class Resource;
class VertexBuffer;
class Surface;
class Font;
class ShadersProcessor;
class ShadersDictionary;

// State ids.
namespace rs {
constexpr uint32_t zenable = 7, zwriteenable = 14, fogenable = 28;
}
constexpr uint32_t primitive_triangle_list = 4, primitive_triangle_strip = 5, primitive_triangle_fan = 6,
                   primitive_line_list = 2;

// The ids the replay walks, ascending.
extern const uint32_t render_state_ids[103];
// The extents are part of the array types, so adding an id means changing the count here as well
// as in the definition. A state missing from these lists is not reached by the replay's walk.
extern const uint32_t stage_state_ids[18];
extern const uint32_t sampler_state_ids[13];

class Device {
 public:
  static constexpr int palette_limit = 16384;

  Device();
  // Needs its body where Font and ShadersDictionary are complete, since the unique_ptr members
  // delete them.
  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Life.
  void create(DeviceMode& mode);
  void free();
  int32_t restore();
  // flags: sd::present_discard when the caller overwrites the whole back
  // buffer next.
  void present(const sd::Rect* source, const sd::Rect* destination, void* window, uint32_t flags = 0);
  void free_all_video_mem();
  // Replaces the earlier callback, and an empty function clears it. Anything the callback captures
  // by reference must outlive its stay here.
  void set_lost_callback(std::function<void()> callback) { lost_callback = std::move(callback); }
  // The list holds plain pointers, so a resource must be removed before it is destroyed, or a
  // dangling pointer stays behind.
  void add_resource(Resource* resource);
  void remove_resource(Resource* resource);
  sd::Device* d3d_device() const { return device; }

  // Cached state.
  void set_render_state(uint32_t state, uint32_t value);
  void set_texture_stage_state(uint32_t stage, uint32_t state, uint32_t value);
  void set_sampler_state(uint32_t stage, uint32_t state, uint32_t value);
  void set_texture(uint32_t stage, sd::Texture* texture);
  void set_stream_source(uint32_t stream, sd::VertexBuffer* buffer, uint32_t stride, uint32_t offset);
  void set_fvf(uint32_t fvf);
  void set_vertex_shader(sd::VertexShader* shader, uint32_t version);
  void set_pixel_shader(sd::PixelShader* shader, uint32_t version);
  void set_scissor_rect(const sd::Rect& rect);
  uint32_t hardware_vs_version() const;
  void replay_states();

  // Forwarding.
  void set_viewport(const sd::Viewport& viewport);
  sd::Viewport viewport();
  void set_transform(uint32_t type, const float* matrix16);
  void begin_scene();
  void end_scene();
  void draw_primitive(uint32_t type, uint32_t start, uint32_t count);
  void draw_primitive_up(uint32_t type, uint32_t count, const void* vertices, uint32_t stride);
  void set_palette_entries(uint32_t slot, const sd::PaletteEntry* entries);
  void set_current_texture_palette(uint32_t slot);
  void clear(uint32_t count, const sd::Rect* rects, uint32_t flags, uint32_t colour, uint32_t stencil, float z);
  void set_render_target(sd::Surface* target, sd::Surface* depth);
  // Passing a bare nullptr for both arguments is ambiguous with the sd::Surface overload; cast at
  // least one to the type meant.
  void set_render_target(Surface* target, Surface* depth);
  std::shared_ptr<Surface> render_target(uint32_t index);
  std::shared_ptr<Surface> depth_stencil_surface();
  sd::Texture* create_direct3d_texture(uint32_t width, uint32_t height, uint32_t format, uint32_t levels,
                                       uint32_t usage, uint32_t pool);
  sd::VertexBuffer* create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t fvf, uint32_t pool);
  // The pointer carries no length, so it must lead to a full palette of 256 entries. Keep the
  // returned slot, as pal_remove takes it.
  uint32_t pal_add(const sd::PaletteEntry* entries);
  void pal_remove(uint32_t slot);
  // The result is shared: a caller that keeps it holds the buffer alive even after the pool has
  // dropped its own reference.
  std::shared_ptr<VertexBuffer> dynamic_vertex_buffer(uint32_t stride, uint32_t count, uint32_t usage);
  uint32_t texture_format(uint32_t format, uint32_t usage);
  // Texture size limited by the device's capabilities.
  void clamp_texture_size(uint32_t& width, uint32_t& height) const;

  // Scene statistics.
  int32_t triangles = 0;
  int32_t spare_counter_1 = 0;
  int32_t spare_counter_2 = 0;
  int32_t render_state_calls = 0;
  int32_t stage_state_calls = 0;
  int32_t sampler_state_calls = 0;
  int32_t texture_calls = 0;
  int32_t draw_calls = 0;
  int32_t stream_source_calls = 0;

  // Private part.
  std::vector<Resource*> resources;
  std::vector<std::shared_ptr<VertexBuffer>> shared_vertex_buffers;
  std::vector<std::shared_ptr<VertexBuffer>> shared_index_buffers;
  std::vector<std::shared_ptr<VertexBuffer>> dynamic_vertex_buffers;
  std::vector<std::shared_ptr<VertexBuffer>> dynamic_index_buffers;
  std::vector<bool> palette_used;
  std::vector<std::unique_ptr<sd::PaletteEntry[]>> palette_buffers;
  std::function<void()> lost_callback;

  sd::Device* device = nullptr;
  sd::PresentParameters parameters;
  uint32_t behaviour_flags = 0;
  void* focus_window = nullptr;
  int32_t kind = 0;
  // These three are borrowed. The records in adapters() are owned there, so pointers to them do
  // not survive exit() or a second init().
  AdapterCaps* adapter_caps = nullptr;
  DeviceCaps* device_caps = nullptr;
  BackBufferCaps* back_buffer_caps = nullptr;

  // This array and the next three have no initialiser, so their contents are indeterminate until
  // written. The first index of the two-dimensional ones is the stage, 0 to 7, which makes
  // sampler_states[7][15] the last sampler slot.
  uint32_t render_states[256];
  uint32_t stage_states[8][48];
  uint32_t sampler_states[8][16];
  sd::Texture* textures[8];
  // Vertex n starts at byte offset + n * stride: with offset 48 and stride 24, vertex 2 starts at
  // byte 96.
  struct Stream {
    sd::VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
    uint32_t offset = 0;
  } streams[16];
  // The glyph font, made at its first use: a process that never draws
  // device text never loads the system's font configuration.
  std::unique_ptr<Font> font;
  // Call this instead of reading font directly, which is null until the first use.
  Font* text_font();
  sd::VertexShader* vertex_shader = nullptr;
  uint32_t vertex_shader_version = 0;
  sd::PixelShader* pixel_shader = nullptr;
  uint32_t pixel_shader_version = 0;
  uint32_t fvf = 0;
  sd::Rect scissor;
  sd::Object* state_blocks[8] = {};
  std::shared_ptr<ShadersProcessor> shader_processor;
  std::unique_ptr<ShadersDictionary> shaders;

 private:
  void present_parameters(DeviceMode& mode);
  void update_render_state_vals();
  void update_texture_stage_state_vals();
  void update_texture_vals();
  // A stage count above 8, or a stream count above 16, would lead loops past the ends of the
  // arrays above.
  uint32_t stages() const;
  uint32_t stream_limit() const;
};

}  // namespace d3d
}  // namespace g
}  // namespace corva
