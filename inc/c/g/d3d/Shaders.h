#pragma once
// Shader tables of the Direct3D layer: a dictionary from a compact shader
// kind to a counted shader pair, both stored in object streams, the shader
// processor's shape and the constant table of shader parameters.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "c/g/d3d/Math.h"
#include "corva/RefPtr.h"
#include "corva/io/Object.h"

namespace corva {
namespace g {
namespace d3d {

class Device;

// Fifteen values in three groups (5, 8, 2), ordered value by value.
class ShaderType : public io::Object {
 public:
  static constexpr std::size_t value_count = 15;
  // Stored form: a version byte (0), then the values as u32.
  static constexpr std::size_t stream_size = 61;

  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  bool operator<(const ShaderType& other) const { return values < other.values; }
  bool operator==(const ShaderType& other) const { return values == other.values; }

  std::array<uint32_t, value_count> values{};
};

// What the layer stores per shader kind; its contents are not the layer's.
class ShaderPair : public io::Object {
 public:
  void save(io::OStream&) const override {}
  void load(io::IStream&) override {}
};

class ShadersDictionary : public io::Object {
 public:
  // Version byte 0, a u32 count, then each key (ascending) followed by its
  // pair as a counted pointer.
  void save(io::OStream& stream) const override;
  // Replaces the entries; stops at the first entry that fails the stream.
  void load(io::IStream& stream) override;

  // The pair stored under the key, an empty one inserted for a new key.
  RefPtr<ShaderPair>& operator[](const ShaderType& key) { return entries[key]; }

  std::map<ShaderType, RefPtr<ShaderPair>> entries;
};

class ShadersProcessor {
 public:
  struct Entry {
    Device* device = nullptr;
    ShadersProcessor* processor = nullptr;
    ShaderType type;
  };

  explicit ShadersProcessor(Device* device);

  Device* device;
  std::array<math::Matrix4<float>, 48> matrices;
  ShaderType current;
  std::vector<Entry> shaders;
  std::vector<Entry> pending;
  std::vector<Entry> retired;
  uint8_t flags = 0;  // a bit vector of 8 bits
  std::array<std::array<float, 4>, 4> constants;
  std::array<float, 3> direction;
  std::array<float, 3> scale;
};

struct ShaderParameter {
  const char* name;
  const char* alias;
  const char* type;
  int32_t constant_register;
  bool array;
};

constexpr std::size_t shader_parameter_count = 20;
extern const ShaderParameter shader_parameters[shader_parameter_count];

}  // namespace d3d
}  // namespace g
}  // namespace corva
