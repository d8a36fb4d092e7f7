/*
 * Reads and writes shader types and the dictionary that maps them to shader pairs, sets up a
 * ShadersProcessor and defines the table of shader parameters. The load and save methods mirror
 * each other field by field, so a change to one layout needs the same change in the other. A
 * dictionary nests the key's own format, version byte included, inside each entry.
 */
#include "c/g/d3d/Shaders.h"

#include "corva/Factory.h"
#include "corva/RefPtrIo.h"
#include "corva/TypeName.h"
#include "corva/io/Stream.h"

CORVA_TYPE_NAME(corva::g::d3d::ShaderType, "class corva::g::d3d::ShaderType");
CORVA_TYPE_NAME(corva::g::d3d::ShaderPair, "class corva::g::d3d::ShaderPair");
CORVA_TYPE_NAME(corva::g::d3d::ShadersDictionary, "class corva::g::d3d::ShadersDictionary");

namespace corva {
namespace g {
namespace d3d {

namespace {

Factory<ShaderType> shader_type_factory(type_name<ShaderType>());
Factory<ShaderPair> shader_pair_factory(type_name<ShaderPair>());
Factory<ShadersDictionary> dictionary_factory(type_name<ShadersDictionary>());

}  // namespace

void ShaderType::save(io::OStream& stream) const {
  // One version byte comes first, then every value as four bytes in array order, so n values take
  // 1 + 4n bytes.
  stream.write_1(static_cast<uint8_t>(0));
  for (uint32_t v : values) stream.write_4(v);
}

void ShaderType::load(io::IStream& stream) {
  uint8_t version = 0;
  stream.read_1(version);  // not tested
  for (uint32_t& v : values) stream.read_4(v);
}

void ShadersDictionary::save(io::OStream& stream) const {
  stream.write_1(static_cast<uint8_t>(0));
  // The count is written before the entries, so a failure that ends the loop early leaves fewer
  // entries in the stream than it announces.
  stream.write_4(static_cast<uint32_t>(entries.size()));
  for (const auto& entry : entries) {
    entry.first.save(stream);
    io::write_ref(stream, entry.second);
    if (stream.failed()) break;
  }
}

void ShadersDictionary::load(io::IStream& stream) {
  // Old entries go first, so a count that cannot be read leaves the dictionary empty.
  entries.clear();
  uint8_t version = 0;
  stream.read_1(version);
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    ShaderType key;
    key.load(stream);
    RefPtr<ShaderPair> pair;
    io::read_ref(stream, pair);
    // Checked before storing, so a half-read entry is dropped while the complete ones before it
    // are kept. If a key repeats, the later pair replaces the earlier.
    if (!stream.good()) break;
    entries[key] = pair;
  }
}

ShadersProcessor::ShadersProcessor(Device* device_) : device(device_) {
  for (auto& m : matrices)
    for (auto& row : m.m)
      for (float& v : row) v = 0.0f;
  Entry first;
  first.device = device;
  // The list starts with one entry that points back to this processor, so a copied or moved
  // processor would still hold an entry naming the old address.
  first.processor = this;
  shaders.push_back(first);
  constants = {{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}}};
  direction = {-1, 0, 0};
  scale = {1, 1, 1};
}

// Rows and shader_parameter_count must change together: too many rows do not compile, and missing
// ones are silently zero-filled. The number does not identify a row by itself, as pvl_pos and
// ppl_dir both have 5. Only bones has the last flag set and an array size in its second name.
const ShaderParameter shader_parameters[shader_parameter_count] = {
    {"light_ambient", "light_ambient", "float4", 4, false},
    {"pvl_pos", "pvl_position", "float4", 5, false},
    {"pvl_dir", "pvl_direction", "float4", 6, false},
    {"pvl_att", "pvl_attenuation", "float4", 7, false},
    {"pvl_diff", "pvl_diffuse", "float4", 8, false},
    {"pvl_spec", "pvl_specular", "float4", 9, false},
    {"pvl_spot", "pvl_spot", "float4", 10, false},
    {"ppl_pos", "ppl_position", "float4", 4, false},
    {"ppl_dir", "ppl_direction", "float4", 5, false},
    {"ppl_att", "ppl_attenuation", "float4", 6, false},
    {"ppl_diff", "ppl_diffuse", "float4", 7, false},
    {"ppl_spec", "ppl_specular", "float4", 8, false},
    {"ppl_spot", "ppl_spot", "float4", 9, false},
    {"v_eye_direction", "v_eye_direction", "float4", 54, false},
    {"p_eye_direction", "p_eye_direction", "float4", 17, false},
    {"v_eye_position", "v_eye_position", "float4", 55, false},
    {"p_eye_position", "p_eye_position", "float4", 18, false},
    {"world_view_projection", "world_view_proj", "float4x4", 0, false},
    {"inp_texture_transform", "inp_texture_transform", "float4x4", 56, false},
    {"bones", "bones[48]", "float4x4", 64, true},
};

}  // namespace d3d
}  // namespace g
}  // namespace corva
