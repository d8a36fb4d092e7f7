/*
 * Opens Direct3D, records what each display adapter can do, and answers format questions from the
 * rest of the program. init creates the factory and builds one AdapterCaps per adapter, which
 * holds display modes, device kinds and, below each kind, back buffer formats with their depth and
 * multisampling choices. exit drops those records and releases the factory.
 * BackBufferCaps::update_pel_equs is a separate pass that asks the live factory which substitute
 * to use for each pixel format. Progress goes through trace to a log file.
 */
#include "c/g/d3d/D3d.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "corva/Log.h"
#include "corva/Throw.h"
#include "framework/util/StringUtil.h"

namespace corva {
namespace g {
namespace d3d {

namespace {

namespace f = sd::fmt;

// Set by init, released and nulled by exit. The fill functions below use it unchecked, so they may
// run only between the two.
sd::Factory* factory = nullptr;

std::vector<std::unique_ptr<AdapterCaps>>& adapter_list() {
  // Allocated once and not deleted, so no static destructor tears the list down at program end;
  // exit empties it instead.
  static auto* list = new std::vector<std::unique_ptr<AdapterCaps>>;
  return *list;
}

// The trace stream: its own file, lines without a channel prefix.
LogStream& trace_stream() {
  // Made on first use, and opening truncates the file.
  static LogStream* stream = new LogStream(new LogFileBuf, "d3d.log", OpenMode::out | OpenMode::trunc);
  return *stream;
}

void write_trace_line(const char* text) {
  ensure_log_configured();
  // Both filters are asked before trace_stream is touched, so d3d.log is not opened while
  // information messages are switched off.
  if (!log_gate().passes(log_information, 0) || !log_default().passes(log_information, 0)) return;
  LogStream& stream = trace_stream();
  LogStream::Sentry sentry(stream);
  if (!sentry.good()) return;
  stream.buffer->set_header(nullptr, log_information, 0);
  // endl comes on top of a newline in the text, so a message ending in one sends two.
  stream << text << std::endl;
}

struct FormatName {
  uint32_t format;
  const char* name;
};

// Searched from the top by format_name. A new row must also raise the count in the assertion
// below.
const FormatName format_names[] = {
    {f::unknown, "D3DFMT_UNKNOWN"},
    {f::r8g8b8, "D3DFMT_R8G8B8"},
    {f::a8r8g8b8, "D3DFMT_A8R8G8B8"},
    {f::x8r8g8b8, "D3DFMT_X8R8G8B8"},
    {f::r5g6b5, "D3DFMT_R5G6B5"},
    {f::x1r5g5b5, "D3DFMT_X1R5G5B5"},
    {f::a1r5g5b5, "D3DFMT_A1R5G5B5"},
    {f::a4r4g4b4, "D3DFMT_A4R4G4B4"},
    {f::r3g3b2, "D3DFMT_R3G3B2"},
    {f::a8, "D3DFMT_A8 "},
    {f::a8r3g3b2, "D3DFMT_A8R3G3B2"},
    {f::x4r4g4b4, "D3DFMT_X4R4G4B4"},
    {f::a2b10g10r10, "D3DFMT_A2B10G10R10"},
    {f::a8b8g8r8, "D3DFMT_A8B8G8R8"},
    {f::x8b8g8r8, "D3DFMT_X8B8G8R8"},
    {f::g16r16, "D3DFMT_G16R16"},
    {f::a2r10g10b10, "D3DFMT_A2R10G10B10"},
    {f::a16b16g16r16, "D3DFMT_A16B16G16R16"},
    {f::a8p8, "D3DFMT_A8P8"},
    {f::p8, "D3DFMT_P8 "},
    {f::l8, "D3DFMT_L8 "},
    {f::a8l8, "D3DFMT_A8L8"},
    {f::a4l4, "D3DFMT_A4L4"},
    {f::v8u8, "D3DFMT_V8U8"},
    {f::l6v5u5, "D3DFMT_L6V5U5"},
    {f::x8l8v8u8, "D3DFMT_X8L8V8U8"},
    {f::q8w8v8u8, "D3DFMT_Q8W8V8U8"},
    {f::v16u16, "D3DFMT_V16U16"},
    {f::a2w10v10u10, "D3DFMT_A2W10V10U10"},
    {f::d16_lockable, "D3DFMT_D16_LOCKABLE"},
    {f::d32, "D3DFMT_D32"},
    {f::d15s1, "D3DFMT_D15S1"},
    {f::d24s8, "D3DFMT_D24S8"},
    {f::d24x8, "D3DFMT_D24X8"},
    {f::d24x4s4, "D3DFMT_D24X4S4"},
    {f::d16, "D3DFMT_D16"},
    {f::l16, "D3DFMT_L16"},
    {f::d32f_lockable, "D3DFMT_D32F_LOCKABLE"},
    {f::d24fs8, "D3DFMT_D24FS8"},
    {f::vertexdata, "D3DFMT_VERTEXDATA"},
    {f::index16, "D3DFMT_INDEX16"},
    {f::index32, "D3DFMT_INDEX32"},
    {f::q16w16v16u16, "D3DFMT_Q16W16V16U16"},
    {f::r16f, "D3DFMT_R16F"},
    {f::g16r16f, "D3DFMT_G16R16F"},
    {f::a16b16g16r16f, "D3DFMT_A16B16G16R16F"},
    {f::r32f, "D3DFMT_R32F"},
    {f::g32r32f, "D3DFMT_G32R32F"},
    {f::a32b32g32r32f, "D3DFMT_A32B32G32R32F"},
    {f::cxv8u8, "D3DFMT_CxV8U8"},
    {f::multi2_argb8, "D3DFMT_MULTI2_ARGB8"},
    {f::dxt1, "D3DFMT_DXT1"},
    {f::dxt2, "D3DFMT_DXT2"},
    {f::yuy2, "D3DFMT_YUY2"},
    {f::dxt3, "D3DFMT_DXT3"},
    {f::dxt4, "D3DFMT_DXT4"},
    {f::g8r8_g8b8, "D3DFMT_G8R8_G8B8"},
    {f::dxt5, "D3DFMT_DXT5"},
    {f::r8g8_b8g8, "D3DFMT_R8G8_B8G8"},
    {f::uyvy, "D3DFMT_UYVY"},
};
static_assert(sizeof format_names / sizeof format_names[0] == 60, "sixty named formats");

const char* kind_name(int32_t kind) {
  switch (kind) {
    case kind_ref: return "REF";
    case kind_hal_software_vp: return "HAL_SOFTWARE_VP";
    case kind_hal_mixed_vp: return "HAL_MIXED_VP";
    default: return "HAL_HARDWARE_VP";
  }
}

// Lists the depth and multisampling choices for one back buffer format, which also serves as the
// display format in the checks. The equivalence maps are not filled here; update_pel_equs does
// that.
void fill_back_buffer(BackBufferCaps& b, uint32_t a, int32_t kind, uint32_t format) {
  b.format = format;
  b.adapter = a;
  b.kind = kind;
  const uint32_t type = device_type(kind);
  trace("enumerating depth buffers...\n");
  for (uint32_t d : {f::d32, f::d24x8, f::d24s8, f::d24x4s4, f::d16, f::d15s1}) {
    // A depth format must be creatable as a depth surface and also work together with this colour
    // format; the second question is asked only after the first succeeds. Accepted formats keep
    // the order of this list.
    if (factory->check_device_format(a, type, format, sd::usage_depth_stencil, sd::rtype_surface, d) == sd::ok &&
        factory->check_depth_stencil_match(a, type, format, format, d) == sd::ok) {
      trace("found valid depth buffer format %s\n", format_name(d));
      b.depth_formats.push_back(d);
    }
  }
  trace("enumerating multisampling types...\n");
  for (uint32_t t = 0; t <= 15; ++t) {
    // Type 1 is left out, so the stored values can be 0 and 2 to 15.
    if (t == 1) continue;
    if (factory->check_multisample_type(a, type, format, false, t) == sd::ok) {
      trace("found valid multisampling type %d\n", static_cast<int>(t));
      b.multisample_types.push_back(t);
    }
  }
}

void fill_device(DeviceCaps& d, uint32_t a, int32_t kind) {
  d.kind = kind;
  const uint32_t type = device_type(kind);
  trace("calling d3d_p->GetDeviceCaps()...\n");
  factory->device_caps(a, type, d.caps);
  // The hardware kinds share one device type in the query, so the driver's answer may include
  // hardware vertex processing. For the software kind those abilities are removed, so that its
  // record doesn't promise them.
  if (kind == kind_hal_software_vp && (d.caps.dev_caps & sd::devcaps_hw_transform_and_light)) {
    d.caps.dev_caps &= ~sd::devcaps_hw_transform_and_light;
    d.caps.vertex_processing_caps = 0;
    d.caps.max_active_lights = 0;
    d.caps.max_user_clip_planes = 0;
    d.caps.max_vertex_blend_matrices = 0;
    d.caps.max_vertex_blend_matrix_index = 0;
  }
  trace("Texture caps:\n");
  trace((d.caps.texture_caps & sd::texcaps_cube_map) ? " +cube_map\n" : " -cube_map\n");
  trace((d.caps.texture_caps & sd::texcaps_volume_map) ? " +volume_map\n" : " -volume_map\n");
  trace("enumerating back buffers...\n");
  for (uint32_t format : {f::r8g8b8, f::x8r8g8b8, f::r5g6b5, f::x1r5g5b5, f::x4r4g4b4, f::r3g3b2, f::a8r8g8b8,
                          f::a4r4g4b4, f::a8r3g3b2, f::a2b10g10r10, f::a1r5g5b5}) {
    // Only formats usable for both display and back buffer are kept, in the order of the list
    // above.
    if (factory->check_device_type(a, type, format, format, false) != sd::ok) continue;
    trace("\nfound valid backbuffer format %s\n", format_name(format));
    trace("--- examining backbuffer capabilities...\n");
    auto b = std::make_shared<BackBufferCaps>();
    fill_back_buffer(*b, a, kind, format);
    d.back_buffers.push_back(b);
  }
}

// Fills one adapter's record: identity, current display mode, the modes of six formats, then its
// device kinds. A format with no modes adds nothing.
void fill_adapter(AdapterCaps& caps, uint32_t a) {
  caps.ordinal = a;
  trace("calling d3d_p->GetAdapterIdentifier()...\n");
  factory->adapter_identifier(a, 0, caps.identifier);
  trace("Adapter Description = %s\n", caps.identifier.description.c_str());
  trace("Adapter DeviceId = %d\n", static_cast<int>(caps.identifier.device_id));
  trace("Driver = %s\n", caps.identifier.driver.c_str());
  trace("Driver Version = 0x0%08X\n", static_cast<uint32_t>(caps.identifier.driver_version));
  sd::DisplayMode display;
  factory->adapter_display_mode(a, display);
  caps.display = AdapterMode{display.width, display.height, display.refresh_rate, display.format};
  trace("calling d3d_p->GetAdapterModeCount()...\n");
  for (uint32_t format : {f::x8r8g8b8, f::a8r8g8b8, f::a2r10g10b10, f::x1r5g5b5, f::a1r5g5b5, f::r5g6b5}) {
    const uint32_t count = factory->adapter_mode_count(a, format);
    trace("found %d adapter modes...\n", static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
      sd::DisplayMode m;
      factory->enum_adapter_modes(a, format, i, m);
      caps.modes.push_back(std::make_shared<AdapterMode>(AdapterMode{m.width, m.height, m.refresh_rate, m.format}));
      trace("mode %d: %dx%dx%s@%d\n", static_cast<int>(i), static_cast<int>(m.width), static_cast<int>(m.height),
            format_name(m.format), static_cast<int>(m.refresh_rate));
    }
  }
  auto examine = [&](int32_t kind) {
    trace("\n-- examining %s device...\n", kind_name(kind));
    auto d = std::make_shared<DeviceCaps>();
    fill_device(*d, a, kind);
    return d;
  };
  // Each kind goes to the front, so the last one examined comes first. A full adapter ends up as
  // mixed, hardware, software, reference.
  auto front = [&](std::shared_ptr<DeviceCaps> d) { caps.devices.insert(caps.devices.begin(), std::move(d)); };
  front(examine(kind_ref));
  auto software = examine(kind_hal_software_vp);
  // Without a usable back buffer the software kind is not recorded and the other hardware kinds
  // are not tried, which leaves only the reference device.
  if (software->back_buffers.empty()) return;
  front(software);
  auto hardware = examine(kind_hal_hardware_vp);
  // This bit is still the driver's own answer, since fill_device clears it for the software kind
  // only. Without it the list ends as software, reference.
  if (!(hardware->caps.dev_caps & sd::devcaps_hw_transform_and_light)) return;
  front(hardware);
  front(examine(kind_hal_mixed_vp));
}

// Candidate rows of the equivalence maps, keyed by format.
struct Row {
  uint32_t key;
  std::vector<uint32_t> candidates;
};

// Substitutes for each colour format, best first. Each row starts with its own key, so a format
// the device supports is its own equivalent; the order of the others decides which fallback wins.
const std::vector<Row>& colour_rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r = {
        {f::r8g8b8, {f::r8g8b8, f::x8r8g8b8, f::r5g6b5, f::x1r5g5b5}},
        {f::a8r8g8b8, {f::a8r8g8b8, f::a4r4g4b4, f::a8r3g3b2, f::a2b10g10r10, f::a1r5g5b5}},
        {f::x8r8g8b8, {f::x8r8g8b8, f::r8g8b8, f::r5g6b5, f::x1r5g5b5}},
        {f::r5g6b5, {f::r5g6b5, f::x1r5g5b5, f::r8g8b8, f::x8r8g8b8}},
        {f::x1r5g5b5, {f::x1r5g5b5, f::r5g6b5, f::x4r4g4b4, f::r8g8b8, f::x8r8g8b8}},
        {f::a1r5g5b5, {f::a1r5g5b5, f::a4r4g4b4, f::a8r8g8b8, f::a8r3g3b2, f::a2b10g10r10}},
        {f::a4r4g4b4, {f::a4r4g4b4, f::a8r8g8b8, f::a8r3g3b2, f::a2b10g10r10, f::a1r5g5b5}},
        {f::r3g3b2, {f::r3g3b2, f::x4r4g4b4, f::x1r5g5b5, f::r5g6b5, f::r8g8b8, f::x8r8g8b8}},
        {f::a8, {f::a8}},
        {f::a8r3g3b2, {f::a8r3g3b2, f::a8r8g8b8, f::a4r4g4b4, f::a2b10g10r10, f::a1r5g5b5}},
        {f::x4r4g4b4, {f::x4r4g4b4, f::x1r5g5b5, f::r5g6b5, f::r8g8b8, f::x8r8g8b8, f::r3g3b2}},
        {f::a2b10g10r10, {f::a2b10g10r10, f::a8r8g8b8, f::a4r4g4b4, f::a1r5g5b5}},
        {f::g16r16, {f::g16r16, f::x8r8g8b8, f::r8g8b8}},
        {f::a8p8, {f::a8p8, f::a8r8g8b8, f::a4r4g4b4, f::a1r5g5b5}},
        {f::p8, {f::p8, f::x8r8g8b8, f::r8g8b8, f::r5g6b5, f::x1r5g5b5}},
        {f::l8, {f::l8}},
        {f::a8l8, {f::a8l8, f::a4l4}},
        {f::a4l4, {f::a4l4, f::a8l8}},
        {f::v8u8, {f::v8u8, f::v16u16, f::q8w8v8u8}},
        {f::l6v5u5, {f::l6v5u5, f::x8l8v8u8}},
        {f::x8l8v8u8, {f::x8l8v8u8, f::l6v5u5}},
        {f::q8w8v8u8, {f::q8w8v8u8}},
        {f::v16u16, {f::v16u16, f::v8u8, f::q8w8v8u8}},
        {f::a2w10v10u10, {f::a2w10v10u10}},
        {f::uyvy, {f::uyvy}},
        {f::yuy2, {f::yuy2}},
        {f::dxt1, {f::dxt1, f::a1r5g5b5, f::a4r4g4b4, f::a8r8g8b8, f::x1r5g5b5, f::x8r8g8b8}},
    };
    // These four share the same fallbacks, so their rows are built in a loop, each again starting
    // with its own format.
    for (uint32_t dxt : {f::dxt2, f::dxt3, f::dxt4, f::dxt5})
      r.push_back({dxt, {dxt, f::a8r8g8b8, f::a4r4g4b4, f::x1r5g5b5, f::x8r8g8b8}});
    return r;
  }();
  return rows;
}

// Same layout for depth formats. Rows whose key has stencil bits list only formats with stencil
// bits, so a fallback there does not lose the stencil; the rows for d16, d32 and d24x8 accept
// either sort.
const std::vector<Row>& depth_rows() {
  static const std::vector<Row> rows = {
      {f::d16_lockable, {f::d16_lockable}},
      {f::d32, {f::d32, f::d24x8, f::d24s8, f::d24x4s4, f::d16, f::d15s1}},
      {f::d15s1, {f::d15s1, f::d24x4s4, f::d24s8}},
      {f::d24s8, {f::d24s8, f::d24x4s4, f::d15s1}},
      {f::d16, {f::d16, f::d32, f::d24x8, f::d24s8, f::d24x4s4, f::d15s1}},
      {f::d24x8, {f::d24x8, f::d32, f::d24s8, f::d24x4s4, f::d16, f::d15s1}},
      {f::d24x4s4, {f::d24x4s4, f::d24s8, f::d15s1}},
  };
  return rows;
}

}  // namespace

// ---------------------------------------------------------------- helpers

void trace(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // The text is formatted before the log filters are asked, so arguments are evaluated and must
  // match the format even when nothing is written.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the full length it wanted: 1023 characters still fit, while 1024 or more, or
  // an error, replace the whole message with this fixed text.
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) std::strcpy(buffer, "too long message");
  write_trace_line(buffer);
}

const char* format_name(uint32_t format) {
  for (const FormatName& n : format_names)
    if (n.format == format) return n.name;
  // A format missing from the table comes back as its decimal number in one shared buffer. The
  // next such call overwrites it, so use or copy the text first.
  static char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(format));
  return number;
}

// Gives the size used for one pixel; the listed DXT formats count as 1. Having a name in the table
// above is not enough: l16 and yuy2, for instance, have no case here and raise.
int n_bytes(uint32_t format) {
  switch (format) {
    case f::r3g3b2: case f::a8: case f::p8: case f::l8: case f::a4l4:
    case f::dxt1: case f::dxt2: case f::dxt3: case f::dxt4: case f::dxt5:
      return 1;
    case f::r5g6b5: case f::x1r5g5b5: case f::a1r5g5b5: case f::a4r4g4b4: case f::a8r3g3b2: case f::x4r4g4b4:
    case f::a8p8: case f::a8l8: case f::v8u8: case f::l6v5u5: case f::d16_lockable: case f::d15s1: case f::d16:
    case f::index16:
      return 2;
    case f::r8g8b8:
      return 3;
    case f::a8r8g8b8: case f::x8r8g8b8: case f::a2b10g10r10: case f::g16r16: case f::x8l8v8u8:
    case f::q8w8v8u8: case f::v16u16: case f::a2w10v10u10: case f::d32: case f::d24s8: case f::d24x8:
    case f::d24x4s4: case f::index32:
      return 4;
    default:
      raise(SourceLocation{"src\\d3d\\d3d", 209, "corva::g::d3d::n_bytes"},
            Exception("d3d::n_bytes(unknown format)"));
  }
}

uint32_t device_type(int32_t kind) {
  // Kinds 1 to 3 differ in vertex processing but are one hardware device type; any other value
  // means the reference device.
  return kind >= 1 && kind <= 3 ? sd::kind_hal : sd::kind_ref;
}

bool check_device_format(uint32_t adapter, uint32_t type, uint32_t adapter_format, uint32_t usage,
                         uint32_t resource_type, uint32_t format) {
  // Without a factory the answer is false and no call is made, so this can be asked before init or
  // after exit.
  return factory &&
         factory->check_device_format(adapter, type, adapter_format, usage, resource_type, format) == sd::ok;
}

ExcD3d::~ExcD3d() = default;

void ExcD3d::default_message(char* buffer) const {
  const std::string name = Pax::GetDirectXErrorText(result);
  // The error text is passed as an argument, so a percent sign in it is not read as a format. The
  // output is cut to message_size, which the buffer must be able to hold.
  std::snprintf(buffer, message_size, "%s", name.c_str());
}

void check_res(int32_t result) {
  // A lost device or one waiting for a reset does not raise, so returning from here does not prove
  // success; a caller that cares about those two must test the result itself.
  if (result >= 0 || result == sd::device_lost || result == sd::device_not_reset) return;
  raise(SourceLocation{"inc\\c/g/d3d/excd3d", 50, "corva::g::d3d::check_res"}, ExcD3d(result));
}

// ---------------------------------------------------------------- records

void BackBufferCaps::update_pel_equs() {
  const uint32_t type = device_type(kind);
  // The row number is the index into equivalents, so the order here must agree with the code that
  // reads those maps. Each row pairs a resource type with a usage.
  static const uint32_t plans[equ_count][2] = {
      {sd::rtype_texture, 0},
      {sd::rtype_texture, sd::usage_render_target},
      {sd::rtype_texture, sd::usage_depth_stencil},
      {sd::rtype_cube_texture, 0},
      {sd::rtype_cube_texture, sd::usage_render_target},
      {sd::rtype_cube_texture, sd::usage_depth_stencil},
      {sd::rtype_volume_texture, 0},
  };
  static const std::vector<Row> index_rows = {
      {f::vertexdata, {f::vertexdata}}, {f::index16, {f::index16}}, {f::index32, {f::index32}}};
  for (int m = 0; m < equ_count; ++m) {
    const uint32_t r = plans[m][0], u = plans[m][1];
    std::vector<const Row*> rows;
    // The depth-stencil plans take the depth rows in place of the colour rows; the index and
    // vertex data rows belong to every plan.
    if (u != sd::usage_depth_stencil)
      for (const Row& row : colour_rows()) rows.push_back(&row);
    for (const Row& row : index_rows) rows.push_back(&row);
    if (u == sd::usage_depth_stencil)
      for (const Row& row : depth_rows()) rows.push_back(&row);
    std::map<uint32_t, uint32_t>& map = equivalents[m];
    // Cleared first, so the pass can be repeated, for example after the factory was made anew.
    map.clear();
    for (const Row* row : rows) {
      uint32_t& entry = map[row->key];
      // Zero stays when no candidate is accepted, so a listed key is always present and a zero
      // value means no substitute.
      entry = 0;
      for (uint32_t c : row->candidates) {
        // Support is judged against this back buffer's own format and adapter. If a8l8 is refused
        // but a4l4 accepted, the entry for a8l8 becomes a4l4 and the search stops.
        if (check_device_format(adapter, type, format, u, r, c)) {
          entry = c;
          break;
        }
      }
    }
  }
}

// Null before init and after exit. The caller borrows the pointer and must not keep it past exit.
sd::Factory* direct3d() { return factory; }

std::vector<std::unique_ptr<AdapterCaps>>& adapters() { return adapter_list(); }

// Searches by ordinal because a position in the list is not the ordinal. The result is null for an
// unknown ordinal, and otherwise points into a record that exit or a repeated init destroys.
AdapterCaps* find_adapter(uint32_t ordinal) {
  for (auto& a : adapter_list())
    if (a->ordinal == ordinal) return a.get();
  return nullptr;
}

void init() {
  // A second init starts over: the old records and factory go first, so pointers obtained earlier
  // become invalid.
  if (factory) exit();
  trace("--- begin d3d::init() ---\n");
  trace("calling Direct3DCreate9()...\n");
  factory = sd::create_factory(31);
  if (!factory) {
    // The factory cannot be made: a clear error instead of a null call.
    raise(CORVA_LOCATION("corva::g::d3d::init"), Exception("d3d::init. Direct3D cannot be created."));
  }
  trace("calling d3d_p->GetAdapterCount()...\n");
  const uint32_t count = factory->adapter_count();
  trace("found %d adapters\n", static_cast<int>(count));
  // The factory is already set when this raises, so direct3d() returns it until exit or the next
  // init.
  if (count == 0)
    raise(SourceLocation{"src\\d3d\\d3d", 45, "corva::g::d3d::init"},
          Exception("d3d::init. No one adapters can be found."));
  trace("geting adapters capabilities...\n");
  for (uint32_t a = 0; a < count; ++a) {
    trace("\n- examining adapter %d...\n", static_cast<int>(a));
    // The record joins the list only once filled, so an exception on the way leaves no half-filled
    // entry there.
    auto caps = std::make_unique<AdapterCaps>();
    fill_adapter(*caps, a);
    // Insertion at the front reverses the order: adapters 0, 1 and 2 are listed as 2, 1, 0.
    adapter_list().insert(adapter_list().begin(), std::move(caps));
  }
  trace("\n--- end d3d::init() ---\n\n");
}

void exit() {
  trace("--- begin d3d::exit() ---\n");
  trace("deleting adapter capabilities structures...\n");
  adapter_list().clear();
  trace("calling d3d_p->Release()...\n");
  // Calling exit without a factory is allowed: it empties the list and writes its trace lines.
  if (factory) factory->release();
  // Nulling the pointer makes check_device_format answer false and lets the next init start
  // without calling exit again.
  factory = nullptr;
  trace("--- end d3d::exit() ---\n");
}

}  // namespace d3d
}  // namespace g
}  // namespace corva
