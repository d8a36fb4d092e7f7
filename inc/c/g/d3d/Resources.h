#pragma once
// Device resources: the registered base that the device can release before a
// reset, textures with a system-memory staging copy and per-level
// bookkeeping, vertex buffers of the dynamic pool, and Surface, which shows
// one device surface as an image of the pixel-format image library.

#include <cstdint>
#include <memory>
#include <vector>

#include "c/g/Image.h"
#include "c/g/PelFmt.h"
#include "c/g/d3d/Device.h"

namespace corva {
namespace g {
namespace d3d {

class Resource {
 public:
  explicit Resource(Device* device);
  virtual ~Resource();
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  virtual void restore() {}
  virtual void release() {}
  virtual void on_attach() {}
  virtual void extra_hook() {}

  void attach(Device* device);

  Device* device = nullptr;
};

class ResourceD3D : public Resource {
 public:
  using Resource::Resource;
  ~ResourceD3D() override;

  sd::Object* d3d = nullptr;  // owned reference
};

class BaseTexture : public ResourceD3D {
 public:
  using ResourceD3D::ResourceD3D;
  virtual void bind(uint32_t stage) = 0;
  virtual uint32_t memory_size() { return 0; }
};

class Surface;

class Texture : public BaseTexture {
 public:
  explicit Texture(Device* device);
  ~Texture() override;

  void create(uint32_t width, uint32_t height, uint32_t format, uint32_t levels, uint32_t pool, uint32_t usage,
              int32_t filter, const Palette* palette);
  void init(uint32_t width, uint32_t height, uint32_t format, uint32_t levels, uint32_t pool, uint32_t usage,
            int32_t filter, const Palette* palette);
  void restore() override;
  void release() override;
  void bind(uint32_t stage) override;
  uint32_t memory_size() override;
  // Level `level` of the staging copy as an image; the caller owns it. A
  // writing unlock of it marks the texture for upload.
  Surface* surface(uint32_t level);
  void generate_mipmaps();
  void upload();
  void download();

  sd::Texture* device_texture() const { return static_cast<sd::Texture*>(d3d); }

  sd::Texture* staging = nullptr;
  uint32_t palette_slot = 0;
  bool has_palette_slot = false;
  uint32_t level_count = 0;
  std::vector<bool> levels_on_device;
  uint32_t width = 0;
  uint32_t height = 0;
  PelFmt pel_fmt;
  uint32_t format = 0;
  Palette palette;
  uint32_t pool = sd::pool_system;
  uint32_t usage = 0;
  int32_t filter = 0;
  bool upload_pending = false;

 private:
  void drop();
};

class VertexBuffer : public ResourceD3D {
 public:
  explicit VertexBuffer(Device* device);

  void init(uint32_t size, uint32_t usage, uint32_t pool);
  void restore() override;
  void release() override;
  void bind(uint32_t stride, uint32_t offset);
  void* lock(uint32_t offset, uint32_t size, uint32_t flags);
  void unlock();
  void set_full() { fill_position = size; }

  sd::VertexBuffer* buffer() const { return static_cast<sd::VertexBuffer*>(d3d); }

  uint32_t fill_position = 0;
  uint32_t usage = 0;
  uint32_t pool = 0;
  uint32_t size = 0;
  uint32_t lock_count = 0;
};

class Surface : public Image {
 public:
  // Takes over the reference of the given surface (none allowed).
  Surface(sd::Surface* surface, const PelFmt* format);
  ~Surface() override;

  // A surface cannot make a compatible image: throws.
  Image* create_compatible() override;
  void allocate() override {}
  void deallocate() override {}
  void lock(Lock& lock, const Rect* rect, int32_t mode) override;
  void unlock(Lock& lock) override;

  sd::Surface* surface = nullptr;
  uint32_t d3d_format = 0;
  uint32_t usage = 0;
  // Told of every writing unlock (the texture the surface belongs to).
  Texture* written_texture = nullptr;
};

}  // namespace d3d
}  // namespace g
}  // namespace corva
