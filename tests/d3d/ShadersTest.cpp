/*
 * Checks the stream form of shader keys and of the dictionary that maps them to shared shader
 * pairs, then the initial state of a processor and the table of shader parameters. Objects are
 * saved to a byte string, inspected at fixed offsets and loaded back. Entries are written in key
 * order, so those offsets can be predicted. Damaged input is reported through the stream's state,
 * so a caller must test the stream after loading.
 */
#include "c/g/d3d/Shaders.h"

#include "corva/RefPtrIo.h"
#include "corva/io/Stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace corva::g::d3d;
using corva::RefPtr;
using corva::io::IStream;
using corva::io::OStream;

namespace {

// Sets the first and fifteenth values; the tests rely on the thirteen between them being equal in
// all keys.
ShaderType key(uint32_t first, uint32_t last) {
  ShaderType t;
  t.values[0] = first;
  t.values[14] = last;
  return t;
}

std::string saved(const corva::io::Object& object) {
  std::stringbuf buffer;
  OStream stream(&buffer);
  object.save(stream);
  EXPECT_TRUE(stream.good());
  return buffer.str();
}

// Reads the lowest byte first. The cast to uint8_t matters: where char is signed, a byte of 0xFF
// would otherwise extend its sign and set all the higher bits.
uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

}  // namespace

TEST(D3dShaderTables, ShaderTypeStreamFormAndOrder) {
  ShaderType t;
  for (uint32_t i = 0; i < 15; ++i) t.values[i] = 0x01020300u + i;
  std::string bytes = saved(t);
  ASSERT_EQ(bytes.size(), ShaderType::stream_size);
  EXPECT_EQ(bytes[0], 0);
  // One leading byte is followed by fifteen 4-byte values, 61 bytes in all. The bytes within a
  // value differ, so a wrong byte order would show.
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(u32_at(bytes, 1 + 4 * i), 0x01020300u + i);

  std::stringbuf buffer(bytes);
  IStream in(&buffer);
  ShaderType back;
  back.load(in);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(back, t);

  struct Order {
    ShaderType a, b;
    bool less;
  } orders[] = {
      {key(0, 1), key(0, 2), true},
      {key(0, 2), key(0, 1), false},
      {key(1, 0), key(0, 0xFFFFFFFFu), false},
      {key(0x80000000u, 0), key(0x7FFFFFFFu, 0), false},  // unsigned comparison
      {key(3, 3), key(3, 3), false},
  };
  for (const Order& o : orders) EXPECT_EQ(o.a < o.b, o.less);
}

TEST(D3dShaderTables, DictionaryStreamForm) {
  ShadersDictionary empty;
  std::string bytes = saved(empty);
  // One leading byte and a 4-byte count of 0.
  EXPECT_EQ(bytes, std::string(5, '\0'));

  ShadersDictionary dictionary;
  RefPtr<ShaderPair> shared(new ShaderPair);
  dictionary[key(0, 9)] = shared;
  dictionary[key(0, 2)] = shared;  // differs only in the fifteenth value
  dictionary[key(5, 0)] = RefPtr<ShaderPair>(new ShaderPair);
  EXPECT_EQ(dictionary.entries.size(), 3u);
  bytes = saved(dictionary);
  ASSERT_GT(bytes.size(), 5u + 61u);
  EXPECT_EQ(u32_at(bytes, 1), 3u);
  // Skips the 5-byte header, the key's leading byte and fourteen values, which leads to the
  // fifteenth value of the first key.
  EXPECT_EQ(u32_at(bytes, 5 + 1 + 14 * 4), 2u);  // the smaller key comes first

  // Loading replaces what the dictionary held; shared pairs stay shared.
  ShadersDictionary loaded;
  loaded[key(7, 7)] = RefPtr<ShaderPair>(new ShaderPair);
  std::stringbuf buffer(bytes);
  IStream in(&buffer);
  loaded.load(in);
  EXPECT_TRUE(in.good());
  ASSERT_EQ(loaded.entries.size(), 3u);
  // Uses count because the dictionary's operator[] would insert the missing key.
  EXPECT_EQ(loaded.entries.count(key(7, 7)), 0u);
  EXPECT_EQ(loaded[key(0, 2)].get(), loaded[key(0, 9)].get());
  EXPECT_NE(loaded[key(0, 2)].get(), loaded[key(5, 0)].get());
  EXPECT_NE(loaded[key(0, 2)].get(), nullptr);
}

TEST(D3dShaderTables, DamagedDictionariesFailCleanly) {
  ShadersDictionary dictionary;
  dictionary[key(1, 1)] = RefPtr<ShaderPair>(new ShaderPair);
  dictionary[key(2, 2)] = RefPtr<ShaderPair>(new ShaderPair);
  std::string bytes = saved(dictionary);
  // Tries every possible truncation. The second entry is incomplete in each, so at most the first
  // may remain, and the stream must report failure even when one byte is missing.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::stringbuf buffer(bytes.substr(0, cut));
    IStream in(&buffer);
    ShadersDictionary loaded;
    loaded.load(in);
    EXPECT_FALSE(in.good()) << cut;
    EXPECT_LE(loaded.entries.size(), 1u) << cut;
  }
  // A count past the end.
  std::string huge = std::string(1, '\0') + std::string("\xff\xff\xff\x7f", 4);
  // The four bytes read as a count of 0x7FFFFFFF with no entry behind it, so loading has to stop
  // at the first failed read and keep nothing.
  std::stringbuf buffer(huge);
  IStream in(&buffer);
  ShadersDictionary loaded;
  loaded.load(in);
  EXPECT_FALSE(in.good());
  EXPECT_TRUE(loaded.entries.empty());
}

TEST(D3dShaderTables, ProcessorShapeAndParameterTable) {
  // Built without a device, so construction must not use the pointer.
  ShadersProcessor processor(nullptr);
  ASSERT_EQ(processor.shaders.size(), 1u);
  EXPECT_EQ(processor.shaders[0].processor, &processor);
  // The matrices start at zero, not as the identity, and the constants are not uniform: row 0 ends
  // in 1 while row 3 ends in 0.
  EXPECT_EQ(processor.matrices[47].m[3][3], 0.0f);
  EXPECT_EQ(processor.constants[3][3], 0.0f);
  EXPECT_EQ(processor.constants[0][3], 1.0f);

  struct Row {
    const char* name;
    const char* alias;
    const char* type;
    int32_t reg;
    bool array;
  } rows[] = {
      {"light_ambient", "light_ambient", "float4", 4, false},
      {"ppl_pos", "ppl_position", "float4", 4, false},
      {"v_eye_position", "v_eye_position", "float4", 55, false},
      {"world_view_projection", "world_view_proj", "float4x4", 0, false},
      {"bones", "bones[48]", "float4x4", 64, true},
  };
  for (const Row& r : rows) {
    // Stays null if no name matches, so the assertion below must come before the fields are read.
    const ShaderParameter* found = nullptr;
    for (const ShaderParameter& p : shader_parameters)
      if (std::strcmp(p.name, r.name) == 0) found = &p;
    ASSERT_NE(found, nullptr) << r.name;
    EXPECT_STREQ(found->alias, r.alias);
    EXPECT_STREQ(found->type, r.type);
    EXPECT_EQ(found->constant_register, r.reg);
    EXPECT_EQ(found->array, r.array);
  }
}
