/*
 * Wraps one Direct3D device and keeps a copy of the state sent to it. The constructor only fills
 * that copy with defaults; create() makes the device, looks up its capability records and pushes
 * the copy to the hardware. From then on the set_ methods forward a value and record it, so that
 * restore() can replay the copy after a reset and replay_states() after a switch of vertex
 * processing. Shared buffers, palettes and registered resources hang off the same object, and
 * free() drops them before it releases the device.
 */
#include "c/g/d3d/Device.h"

#include <algorithm>
#include <cstring>

#include "c/g/d3d/Font.h"
#include "c/g/d3d/Resources.h"
#include "c/g/d3d/Shaders.h"
#include "corva/Throw.h"

namespace corva {
namespace g {
namespace d3d {

namespace {

// Render state values travel as 32-bit words, so states that hold a float are stored by its bit
// pattern, not by a converted integer.
constexpr uint32_t one = 0x3F800000u;  // 1.0f
constexpr uint32_t sixty_four = 0x42800000u;  // 64.0f

struct Default {
  uint32_t id;
  uint32_t value;
};

// The 103 render states with their initial values, ascending.
const Default render_defaults[103] = {
    {7, 1},   {8, 3},   {9, 2},    {14, 1},   {15, 0},   {16, 1},   {19, 2},   {20, 1},   {22, 3},
    {23, 4},  {24, 0},  {25, 8},   {26, 0},   {27, 0},   {28, 0},   {29, 0},   {34, 0},   {35, 0},
    {36, 0},  {37, one}, {38, one}, {48, 0},  {52, 0},   {53, 1},   {54, 1},   {55, 1},   {56, 8},
    {57, 0},  {58, 0xFFFFFFFFu},    {59, 0xFFFFFFFFu},    {60, 0xFFFFFFFFu},    {128, 0},  {129, 0},
    {130, 0}, {131, 0}, {132, 0},  {133, 0},  {134, 0},  {135, 0},  {136, 1},  {137, 1},  {139, 0},
    {140, 0}, {141, 1}, {142, 1},  {143, 0},  {145, 1},  {146, 2},  {147, 0},  {148, 0},  {151, 0},
    {152, 0}, {154, one}, {155, one}, {156, 0}, {157, 0},  {158, one}, {159, 0},  {160, 0},  {161, 1},
    {162, 0xFFFFFFFFu}, {163, 0},  {165, 0},  {166, sixty_four}, {167, 0}, {168, 15}, {170, 0}, {171, 1},
    {172, 3}, {173, 1}, {174, 0},  {175, 0},  {176, 0},  {178, one}, {179, one}, {180, 0}, {181, 0},
    {182, one}, {183, 0}, {184, 0}, {185, 0}, {186, 1},  {187, 1},  {188, 1},  {189, 8},  {190, 15},
    {191, 15}, {192, 15}, {193, 0xFFFFFFFFu}, {194, 0}, {195, 0}, {198, 0}, {199, 0}, {200, 0},
    {201, 0}, {202, 0}, {203, 0},  {204, 0},  {205, 0},  {206, 0},  {207, 2},  {208, 1},  {209, 1},
};

}  // namespace

// Fixes which states are replayed, and in what order. A state outside this list can still be set
// and cached, but no replay sends it again.
const uint32_t render_state_ids[103] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
// These ids index the rows of stage_states directly, so each must stay below 48; those of the
// sampler list below must stay below 16.
const uint32_t stage_state_ids[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};
const uint32_t sampler_state_ids[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Touches the cache only, as there is no device yet; create() sends these values later. Ids
// missing from the default tables stay zero.
Device::Device() {
  std::memset(render_states, 0, sizeof render_states);
  for (const Default& d : render_defaults) render_states[d.id] = d.value;
  std::memset(stage_states, 0, sizeof stage_states);
  std::memset(sampler_states, 0, sizeof sampler_states);
  // Fills all 8 rows, even if the hardware has fewer stages; the update methods send only the
  // first stages() of them.
  for (int s = 0; s < 8; ++s) {
    uint32_t* t = stage_states[s];
    t[1] = s == 0 ? 4 : 1;  // colour operation
    t[2] = 2;
    t[3] = 1;
    t[4] = s == 0 ? 2 : 1;  // alpha operation
    t[5] = 2;
    t[6] = 1;
    t[26] = 1;
    t[27] = 1;
    t[28] = 1;
    uint32_t* p = sampler_states[s];
    p[1] = p[2] = p[3] = 1;
    p[4] = 0x0000000Fu;
    p[5] = p[6] = 1;
    p[10] = 1;
  }
  for (auto& t : textures) t = nullptr;
  shader_processor = std::make_shared<ShadersProcessor>(this);
  shaders = std::make_unique<ShadersDictionary>();
}

// free() runs first, so the lost callback and the resources it releases still find both shader
// objects in place.
Device::~Device() {
  free();
  shaders.reset();
  shader_processor.reset();
}

// The cap of 8 matches the rows of the cached arrays. Without capabilities the result is 0, which
// turns every loop over stages into a no-op.
uint32_t Device::stages() const { return device_caps ? std::min(device_caps->caps.max_texture_blend_stages, 8u) : 0; }

// The cap of 16 is the same bound that set_stream_source() enforces, so loops up to this limit are
// not rejected there.
uint32_t Device::stream_limit() const { return device_caps ? std::min(device_caps->caps.max_streams, 16u) : 0; }

// ---------------------------------------------------------------- creation

void Device::present_parameters(DeviceMode& m) {
  // Turns the mode into behaviour_flags and parameters. Both are members because restore() hands
  // the same parameters to the reset.
  if (m.full_screen) {
    trace("starting in full screen mode");
  } else {
    trace("starting in window");
    AdapterCaps* a = find_adapter(static_cast<uint32_t>(m.adapter));
    if (!a) raise(CORVA_LOCATION("corva::g::d3d::Device::create"), Exception("d3d::Device::create. Invalid adapter number."));
    // A window has to use the desktop's format. It is written back into the caller's mode, and
    // create() later uses m.format to find the back buffer record.
    m.format = a->display.format;
    m.refresh_rate = 0;
  }
  uint32_t flags = 0;
  if (m.lockable_back_buffer) {
    trace("need lockable backbuffer");
    flags = 1;
  }
  // Any kind other than mixed or hardware, the reference device included, falls through to
  // software vertex processing.
  behaviour_flags = m.device_kind == kind_hal_mixed_vp      ? sd::create_mixed_vp
                    : m.device_kind == kind_hal_hardware_vp ? sd::create_hardware_vp
                                                            : sd::create_software_vp;
  if (m.multithreaded) behaviour_flags |= sd::create_multithreaded;
  if (m.pure_device) behaviour_flags |= sd::create_pure_device;
  parameters = sd::PresentParameters();
  parameters.back_buffer_width = static_cast<uint32_t>(m.width);
  parameters.back_buffer_height = static_cast<uint32_t>(m.height);
  parameters.back_buffer_format = m.format;
  // The requested number of back buffers counts only in full screen; a window gets one.
  parameters.back_buffer_count = m.full_screen ? static_cast<uint32_t>(m.back_buffers) : 1;
  parameters.multisample_type = m.multisample_type;
  parameters.multisample_quality = 0;
  parameters.swap_effect = 2;
  parameters.device_window = m.window;
  parameters.windowed = !m.full_screen;
  // A depth format of 0 means that no depth buffer is created along with the device.
  parameters.auto_depth_stencil = m.depth_format != 0;
  parameters.auto_depth_stencil_format = m.depth_format;
  parameters.flags = flags;
  parameters.refresh_rate = static_cast<uint32_t>(m.refresh_rate);
  parameters.presentation_interval = 0x80000000u;
}

// The steps depend on each other: parameters, device, capability records, then the cached states,
// whose loops take their limits from device_caps.
void Device::create(DeviceMode& m) {
  trace("--- begin Device::create() ---");
  focus_window = m.window;
  kind = m.device_kind;
  present_parameters(m);
  trace("calling d3d_p->CreateDevice()...");
  sd::Factory* factory = direct3d();
  if (!factory) raise(CORVA_LOCATION("corva::g::d3d::Device::create"), Exception("d3d::Device::create. Direct3D is not initialised."));
  const uint32_t adapter = static_cast<uint32_t>(m.adapter);
  sd::Device* made = nullptr;
  // A first failure is not reported. The call is made once more with the same arguments, and only
  // the second result goes to check_res.
  if (factory->create_device(adapter, device_type(kind), focus_window, behaviour_flags, parameters, &made) !=
      sd::ok) {
    made = nullptr;
    check_res(factory->create_device(adapter, device_type(kind), focus_window, behaviour_flags, parameters, &made));
  }
  // Stored before the record lookups, so that free() inside the lambda below can release the new
  // device if a record is missing.
  device = made;
  // The mode's records must exist; a missing one is a clear error, not a
  // null pointer for later calls.
  auto missing = [this](const char* what) {
    free();
    raise(CORVA_LOCATION("corva::g::d3d::Device::create"), Exception(what));
  };
  trace("initializing pointer to adapter capabilities...");
  adapter_caps = find_adapter(adapter);
  if (!adapter_caps) missing("d3d::Device::create. No adapter record.");
  trace("initializing pointer to device capabilities...");
  // The record pointers are borrowed from their owners' lists and must not outlive them. The loops
  // do not stop at a match, so the last of several equal records wins.
  device_caps = nullptr;
  for (auto& d : adapter_caps->devices)
    if (d->kind == kind) device_caps = d.get();
  if (!device_caps) missing("d3d::Device::create. No device record.");
  trace("initializing pointer to back buffer capabilities...");
  back_buffer_caps = nullptr;
  for (auto& b : device_caps->back_buffers)
    if (b->format == m.format) back_buffer_caps = b.get();
  if (!back_buffer_caps) missing("d3d::Device::create. No back buffer record.");
  // Refreshes the stored capabilities from the live device. This must precede the updates below,
  // because stages() and stream_limit() read them.
  check_res(device->device_caps(device_caps->caps));
  trace("calling Device::update_pel_equs()...");
  back_buffer_caps->update_pel_equs();
  trace("calling Device::update_render_state_vals()...");
  update_render_state_vals();
  trace("calling Device::update_texture_stage_state_vals()...");
  update_texture_stage_state_vals();
  trace("calling Device::update_texture_vals()...");
  update_texture_vals();
  for (uint32_t i = 0; i < stream_limit(); ++i) set_stream_source(i, nullptr, 0, 0);
  // Drops a font built for an earlier device; text_font() builds the next one on demand.
  font.reset();
  trace("--- end Device::create() ---");
}

// Creates the font on first use and returns null while there is no device. The member is assigned
// after create() has finished, so an exception there leaves it empty and the next call tries
// again.
Font* Device::text_font() {
  if (!font && device) {
    auto made = std::make_unique<Font>();
    made->create(this, "Arial", 11, true, false, 32, 128);
    font = std::move(made);
  }
  return font.get();
}

// Sends the cache straight to the device instead of through set_render_state(), so the per-scene
// call counters do not move. The two update methods below work the same way.
void Device::update_render_state_vals() {
  for (uint32_t id : render_state_ids) check_res(device->set_render_state(id, render_states[id]));
}

void Device::update_texture_stage_state_vals() {
  for (uint32_t s = 0; s < stages(); ++s) {
    for (uint32_t id : stage_state_ids) check_res(device->set_texture_stage_state(s, id, stage_states[s][id]));
    for (uint32_t id : sampler_state_ids) check_res(device->set_sampler_state(s, id, sampler_states[s][id]));
  }
}

void Device::update_texture_vals() {
  for (uint32_t s = 0; s < stages(); ++s) check_res(device->set_texture(s, textures[s]));
}

// Releases whatever depends on the device before the device itself. It can also run without a
// device, since each direct use of the pointer is guarded.
void Device::free() {
  trace("--- begin Device::free() ---");
  font.reset();
  free_all_video_mem();
  trace("deleting shared index buffers...");
  shared_index_buffers.clear();
  trace("deleting shared vertex buffers...");
  shared_vertex_buffers.clear();
  trace("deleting shared dynamic index buffers...");
  dynamic_index_buffers.clear();
  trace("deleting shared dynamic vertex buffers...");
  dynamic_vertex_buffers.clear();
  trace("deleting palettes...");
  // The whole table goes, bits and buffers, so that no later pal_add or
  // restore meets a slot without a buffer.
  palette_buffers.clear();
  palette_used.clear();
  trace("deleting state blocks...");
  for (auto& b : state_blocks) {
    if (b) b->release();
    b = nullptr;
  }
  if (device) {
    trace("caling m_device_p->Release()...");
    device->release();
    device = nullptr;
  }
  trace("--- end Device::free() ---");
  // These pointers are merely forgotten here. With a device present, free_all_video_mem() has
  // already unbound both shaders.
  vertex_shader = nullptr;
  pixel_shader = nullptr;
  resources.clear();
}

// Unbinds shaders, streams and textures first, then tells the callback, then releases the
// registered resources, so nothing is released while the cache still names it as bound.
void Device::free_all_video_mem() {
  if (device) {
    const uint32_t remembered = fvf;
    fvf = 0;
    if (vertex_shader || vertex_shader_version) {
      set_vertex_shader(nullptr, 0);
      if (remembered != fvf) set_fvf(remembered);
    }
    if (fvf != 0) set_fvf(0);
    if (pixel_shader || pixel_shader_version) set_pixel_shader(nullptr, 0);
  }
  if (device_caps && device) {
    // Must follow the shader calls above: in mixed mode set_vertex_shader() may replay the cached
    // states and bind the textures again. Clearing through the setters also empties the cache, so
    // restore() does not rebind released textures.
    for (uint32_t i = 0; i < stream_limit(); ++i) set_stream_source(i, nullptr, 0, 0);
    for (uint32_t s = 0; s < stages(); ++s)
      if (textures[s]) set_texture(s, nullptr);
  }
  if (lost_callback) lost_callback();
  // A resource may leave the list while it releases; walk a copy.
  const std::vector<Resource*> list = resources;
  for (Resource* r : list) r->release();
}

// Resets the device and replays the cache. It returns the cooperative level read before the reset,
// so a successful recovery can still return device_not_reset.
int32_t Device::restore() {
  trace("--- begin Device::restore() ---");
  const int32_t level = device->test_cooperative_level();
  // A device that is still lost cannot be reset yet; nothing has been released at this point, and
  // the caller may try again later.
  if (level == sd::device_lost) return level;
  trace("caling Device::free_all_video_mem()...");
  // Direct3D refuses a reset while default-pool resources are alive, so they have to go first.
  free_all_video_mem();
  trace("caling m_device_p->Reset()...");
  check_res(device->reset(parameters));
  trace("caling Device::update_texture_stage_state_vals()...");
  // A reset puts device states back to their defaults, while the cache still holds the wanted
  // values.
  update_texture_stage_state_vals();
  trace("caling Device::update_texture_vals()...");
  update_texture_vals();
  trace("update render states...");
  update_render_state_vals();
  trace("restoring palettes...");
  // Every slot with a buffer is uploaded, including those given up through pal_remove(), which
  // keeps the buffer.
  for (size_t i = 0; i < palette_buffers.size(); ++i)
    if (palette_buffers[i]) set_palette_entries(static_cast<uint32_t>(i), palette_buffers[i].get());
  // Forgets the remembered rectangle; otherwise set_scissor_rect() would take the next identical
  // one for unchanged and skip it.
  scissor = sd::Rect();
  trace("--- end Device::restore() ---");
  return level;
}

// Shows the frame and handles a lost device. If it is still lost, the frame is dropped silently;
// if it can be reset, restore() runs at once; any other level is checked like a normal result.
void Device::present(const sd::Rect* source, const sd::Rect* destination, void* window, uint32_t flags) {
  sd::Rect s, d;
  if (source) s = *source;
  if (destination) d = *destination;
  int32_t result = device->present(source ? &s : nullptr, destination ? &d : nullptr, window, nullptr, flags);
  if (result == sd::device_lost) {
    trace("WARNING: Device lost!");
    const int32_t level = device->test_cooperative_level();
    if (level == sd::device_lost) return;
    if (level == sd::device_not_reset) {
      trace("WARNING: Device cannot reset!");
      restore();
      return;
    }
    result = level;
  }
  check_res(result);
  // Reached only by the normal path; both early returns above skip it.
  for (auto& b : dynamic_vertex_buffers) b->set_full();
}

// The list holds plain pointers and does not own them. Adding does not look for duplicates, but
// remove_resource() erases every copy and ignores a pointer it does not find.
void Device::add_resource(Resource* r) { resources.push_back(r); }

void Device::remove_resource(Resource* r) { resources.erase(std::remove(resources.begin(), resources.end(), r), resources.end()); }

// ---------------------------------------------------------------- cached state

void Device::set_render_state(uint32_t state, uint32_t value) {
  check_res(device->set_render_state(state, value));
  ++render_state_calls;
  // Larger ids still reach the device but are not remembered, and so are never replayed.
  if (state < 256) render_states[state] = value;
}

void Device::set_texture_stage_state(uint32_t stage, uint32_t state, uint32_t value) {
  check_res(device->set_texture_stage_state(stage, state, value));
  ++stage_state_calls;
  if (stage < 8 && state < 48) stage_states[stage][state] = value;
}

void Device::set_sampler_state(uint32_t stage, uint32_t state, uint32_t value) {
  check_res(device->set_sampler_state(stage, state, value));
  ++sampler_state_calls;
  if (stage < 8 && state < 16) sampler_states[stage][state] = value;
}

void Device::set_texture(uint32_t stage, sd::Texture* texture) {
  check_res(device->set_texture(stage, texture));
  ++texture_calls;
  if (stage < 8) textures[stage] = texture;
}

// Unlike the other state setters, this one skips a call that changes nothing. The cached stream
// must therefore match the device, or a needed call would be dropped.
void Device::set_stream_source(uint32_t stream, sd::VertexBuffer* buffer, uint32_t stride, uint32_t offset) {
  // Stops before the array access, as streams has no entry for such an index.
  if (stream >= 16) {
    check_res(sd::invalid_call);
    return;
  }
  Stream& s = streams[stream];
  if (s.buffer == buffer && s.stride == stride && s.offset == offset) return;
  // The device takes offset before stride, the reverse of this method's own parameters.
  check_res(device->set_stream_source(stream, buffer, offset, stride));
  ++stream_source_calls;
  s = Stream{buffer, stride, offset};
}

void Device::set_fvf(uint32_t value) {
  check_res(device->set_fvf(value));
  fvf = value;
}

// Kinds without hardware vertex shaders, and a missing capability record, give a fixed low version
// that set_vertex_shader() can compare as a plain number.
uint32_t Device::hardware_vs_version() const {
  if (kind == kind_ref || kind == kind_hal_software_vp || !device_caps) return 0xFFFE0000u;
  return device_caps->caps.vertex_shader_version;
}

// In mixed mode a shader that needs a higher version than the hardware offers switches the device
// to software processing. Unbinding with version 0 always asks for hardware, since no unsigned
// version is below 0.
void Device::set_vertex_shader(sd::VertexShader* shader, uint32_t version) {
  if (kind == kind_hal_mixed_vp) {
    const bool wanted = hardware_vs_version() < version;
    if (device->software_vertex_processing() != wanted) {
      check_res(device->set_software_vertex_processing(wanted));
      // Runs only when the processing mode really changes. It also unbinds all streams, so callers
      // must set their vertex buffers after the vertex shader.
      replay_states();
    }
  }
  vertex_shader = shader;
  vertex_shader_version = version;
  check_res(device->set_vertex_shader(shader));
}

void Device::set_pixel_shader(sd::PixelShader* shader, uint32_t version) {
  check_res(device->set_pixel_shader(shader));
  pixel_shader = shader;
  pixel_shader_version = version;
}

void Device::set_scissor_rect(const sd::Rect& r) {
  if (r.left == scissor.left && r.top == scissor.top && r.right == scissor.right && r.bottom == scissor.bottom)
    return;
  check_res(device->set_scissor_rect(r));
  scissor = r;
}

// Goes through the set_ methods, so unlike the update methods it raises the call counters. States
// and textures come back from the cache, but streams are emptied.
void Device::replay_states() {
  for (uint32_t s = 0; s < stages(); ++s) {
    for (uint32_t id : stage_state_ids) set_texture_stage_state(s, id, stage_states[s][id]);
    for (uint32_t id : sampler_state_ids) set_sampler_state(s, id, sampler_states[s][id]);
  }
  for (uint32_t s = 0; s < stages(); ++s) set_texture(s, textures[s]);
  for (uint32_t id : render_state_ids) set_render_state(id, render_states[id]);
  for (uint32_t i = 0; i < stream_limit(); ++i) set_stream_source(i, nullptr, 0, 0);
}

// ---------------------------------------------------------------- forwarding

void Device::set_viewport(const sd::Viewport& v) { check_res(device->set_viewport(v)); }

sd::Viewport Device::viewport() {
  sd::Viewport v;
  check_res(device->get_viewport(v));
  return v;
}

void Device::set_transform(uint32_t type, const float* matrix16) { check_res(device->set_transform(type, matrix16)); }

// Zeroes the statistics here and not in end_scene(), so the totals of a finished scene can be read
// until the next one begins.
void Device::begin_scene() {
  triangles = spare_counter_1 = spare_counter_2 = 0;
  render_state_calls = stage_state_calls = sampler_state_calls = 0;
  texture_calls = draw_calls = stream_source_calls = 0;
  check_res(device->begin_scene());
}

void Device::end_scene() { check_res(device->end_scene()); }

void Device::draw_primitive(uint32_t type, uint32_t start, uint32_t count) {
  check_res(device->draw_primitive(type, start, count));
  // Lists, strips and fans count one triangle per primitive, so count is added as it is: a strip
  // of 10 primitives adds 10, while a line list adds nothing but is still a draw call.
  if (type >= primitive_triangle_list && type <= primitive_triangle_fan) triangles += static_cast<int32_t>(count);
  ++draw_calls;
}

void Device::draw_primitive_up(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) {
  check_res(device->draw_primitive_up(type, count, vertices, stride));
  if (type >= primitive_triangle_list && type <= primitive_triangle_fan) triangles += static_cast<int32_t>(count);
  ++draw_calls;
  // Direct3D clears stream 0 itself after drawing from user memory. Emptying the cached streams as
  // well keeps set_stream_source() from skipping the next bind of the same buffer.
  for (uint32_t i = 0; i < stream_limit(); ++i) set_stream_source(i, nullptr, 0, 0);
}

void Device::set_palette_entries(uint32_t slot, const sd::PaletteEntry* entries) {
  check_res(device->set_palette_entries(slot, entries));
}

void Device::set_current_texture_palette(uint32_t slot) { check_res(device->set_current_texture_palette(slot)); }

void Device::clear(uint32_t count, const sd::Rect* rects, uint32_t flags, uint32_t colour, uint32_t stencil,
                   float z) {
  // A null rects yields an empty copy and a null pointer for the device. The count is passed on
  // unchanged, so it must be 0 in that case.
  std::vector<sd::Rect> copy(rects ? rects : nullptr, rects ? rects + count : nullptr);
  check_res(device->clear(count, copy.empty() ? nullptr : copy.data(), flags, colour, z, stencil));
}

void Device::set_render_target(sd::Surface* target, sd::Surface* depth) {
  check_res(device->set_render_target(0, target));
  check_res(device->set_depth_stencil_surface(depth));
  // Without a depth surface, depth testing and writing are switched off. They are not switched on
  // again when one is set later; the caller has to do that.
  if (!depth) {
    if (render_states[rs::zenable] != 0) set_render_state(rs::zenable, 0);
    if (render_states[rs::zwriteenable] != 0) set_render_state(rs::zwriteenable, 0);
  }
}

void Device::set_render_target(Surface* target, Surface* depth) {
  set_render_target(target ? target->surface : nullptr, depth ? depth->surface : nullptr);
}

std::shared_ptr<Surface> Device::render_target(uint32_t index) {
  sd::Surface* s = nullptr;
  device->get_render_target(index, &s);
  return std::make_shared<Surface>(s, nullptr);
}

// If no depth surface is bound, s stays null and the result is a Surface around null, so test its
// surface member and not the shared pointer.
std::shared_ptr<Surface> Device::depth_stencil_surface() {
  sd::Surface* s = nullptr;
  device->get_depth_stencil_surface(&s);
  return std::make_shared<Surface>(s, nullptr);
}

// The texture is returned as a raw pointer and is not added to resources, so releasing it is up to
// the caller.
sd::Texture* Device::create_direct3d_texture(uint32_t width, uint32_t height, uint32_t format, uint32_t levels,
                                             uint32_t usage, uint32_t pool) {
  trace("--- end Device::create_direct3d_texture() ---");
  trace("texture size is %dx%d", static_cast<int>(width), static_cast<int>(height));
  trace("texture D3DFORMAT is %s", format_name(format));
  trace("texture D3DPOOL is %d", static_cast<int>(pool));
  trace("texture usage is %d", static_cast<int>(usage));
  trace("calling m_device_p->CreateTexture()...");
  sd::Texture* t = nullptr;
  check_res(device->create_texture(width, height, levels, usage, format, pool, &t));
  trace("--- end Device::create_direct3d_texture() ---");
  return t;
}

// As with textures, the caller must release the result. The parameter is named fvf_ to keep it
// apart from the member fvf, which this method leaves alone.
sd::VertexBuffer* Device::create_vertex_buffer(uint32_t size, uint32_t usage, uint32_t fvf_, uint32_t pool) {
  trace("--- begin Device::create_vertex_buffer() ---");
  trace("calling m_device_p->CreateVertexBuffer()");
  trace("size  = %d", static_cast<int>(size));
  trace("usage = 0x0%08X", usage);
  trace("fvf   = 0x0%08X", fvf_);
  trace("pool  = 0x0%08X", pool);
  sd::VertexBuffer* b = nullptr;
  check_res(device->create_vertex_buffer(size, usage, fvf_, pool, &b));
  trace("--- end Device::create_vertex_buffer() ---");
  return b;
}

// Takes the lowest free slot, or appends one: with slots 0 and 2 in use it returns 1, with 0 and 1
// in use it returns 2. The entries must hold 256 colours, which are copied so that restore() can
// upload them again.
uint32_t Device::pal_add(const sd::PaletteEntry* entries) {
  size_t slot = 0;
  while (slot < palette_used.size() && palette_used[slot]) ++slot;
  if (slot == palette_used.size()) {
    if (palette_used.size() >= static_cast<size_t>(palette_limit))
      raise(SourceLocation{"src\\d3d\\Device", 2804, "corva::g::d3d::Device::pal_add"},
            Exception("d3d::TextureContext::pal_add. No more space for palette."));
    // Both vectors grow together, since a slot number indexes the two of them.
    palette_used.push_back(true);
    palette_buffers.push_back(std::make_unique<sd::PaletteEntry[]>(256));
  }
  palette_used[slot] = true;
  std::memcpy(palette_buffers[slot].get(), entries, 256 * sizeof(sd::PaletteEntry));
  set_palette_entries(static_cast<uint32_t>(slot), entries);
  return static_cast<uint32_t>(slot);
}

// Only marks the slot as free; the buffer stays for the next pal_add(). Unknown slots are ignored.
void Device::pal_remove(uint32_t slot) {
  if (slot < palette_used.size()) palette_used[slot] = false;
}

// Returns the first buffer that is not locked and appends a new one only if all are locked. The
// usage argument affects newly made buffers only; a reused one is not compared with it.
std::shared_ptr<VertexBuffer> Device::dynamic_vertex_buffer(uint32_t stride, uint32_t count, uint32_t usage) {
  // Room for at least 10000 vertices avoids many small buffers: stride 32 with count 100 gives
  // 320000 bytes.
  const uint32_t needed = stride * std::max(count, 10000u);
  usage |= sd::usage_dynamic | sd::usage_write_only;
  auto summary = [this] {
    uint32_t total = 0;
    for (auto& b : dynamic_vertex_buffers) total += b->size;
    trace("Summary size of dynamic vertex buffers = %d in %d buffers", static_cast<int>(total),
          static_cast<int>(dynamic_vertex_buffers.size()));
  };
  for (auto& b : dynamic_vertex_buffers) {
    if (b->lock_count != 0) continue;
    if (b->size < needed) {
      // A free buffer that is too small is replaced in its place in the list. The old one lives on
      // for as long as someone else holds it.
      auto fresh = std::make_shared<VertexBuffer>(this);
      fresh->init(needed, usage, sd::pool_default);
      b = fresh;
      summary();
    }
    return b;
  }
  auto fresh = std::make_shared<VertexBuffer>(this);
  fresh->init(needed + 500, usage, sd::pool_default);
  dynamic_vertex_buffers.push_back(fresh);
  summary();
  return fresh;
}

// Returns 0 for dynamic textures and while no back buffer record is known. Render target usage
// takes precedence if depth stencil is set as well.
uint32_t Device::texture_format(uint32_t format, uint32_t usage) {
  if (usage & sd::usage_dynamic) return 0;
  if (!back_buffer_caps) return 0;
  const int map = (usage & sd::usage_render_target)   ? equ_texture_render_target
                  : (usage & sd::usage_depth_stencil) ? equ_texture_depth_stencil
                                                      : equ_texture;
  return back_buffer_caps->equivalents[map][format];
}

// Adjusts a requested size in place to what the device supports. The order matters: the aspect
// step only halves, so sides already made powers of two remain so.
void Device::clamp_texture_size(uint32_t& width, uint32_t& height) const {
  if (width == 0) width = 4;
  if (height == 0) height = 4;
  if (!device_caps) return;  // no device yet: nothing else is known
  const sd::Caps& c = device_caps->caps;
  width = std::min(width, c.max_texture_width);
  height = std::min(height, c.max_texture_height);
  if (c.texture_caps & sd::texcaps_pow2) {
    auto pow2 = [](uint32_t side, uint32_t maximum) {
      // Rounds up without passing the maximum: with a limit of 2048, 300 becomes 512 and 2048
      // stays. Comparing with half the maximum stops the doubling in time.
      uint32_t v = 1;
      while (v < side && v <= maximum / 2) v *= 2;
      return v;
    };
    width = pow2(width, c.max_texture_width);
    height = pow2(height, c.max_texture_height);
  }
  // Grows the shorter side to match the longer one, so 512x256 becomes 512x512. If the width would
  // not fit as a height, it shrinks to the height instead.
  if (c.texture_caps & sd::texcaps_square_only) {
    if (height >= width)
      width = height;
    else if (width > c.max_texture_height)
      width = height;
    else
      height = width;
  }
  // Halves the longer side until the ratio fits: at a limit of 8, 2048x64 goes through 1024 to
  // 512x64. The division drops the remainder, so 100x12 passes as 8. Limits of 0 and 1 are not
  // applied.
  if (c.max_texture_aspect_ratio >= 2) {
    while (height > 0 && width / height > c.max_texture_aspect_ratio) width /= 2;
    while (width > 0 && height / width > c.max_texture_aspect_ratio) height /= 2;
  }
}

}  // namespace d3d
}  // namespace g
}  // namespace corva
