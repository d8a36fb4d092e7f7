#pragma once
// Software cursors drawn on top of each presented frame.

#include <memory>

namespace Pax {

class Graphics;
class MemoryImage;

class BaseCursorDrawer {
 public:
  virtual ~BaseCursorDrawer() = default;
  virtual void Update(float seconds) = 0;
  virtual void Draw(Graphics* g, int x, int y) = 0;
};

// Draws an image with its centre at the cursor position.
class CursorImageDrawer : public BaseCursorDrawer {
 public:
  explicit CursorImageDrawer(std::shared_ptr<MemoryImage> image) : mImage(std::move(image)) {}
  void Update(float) override {}
  void Draw(Graphics* g, int x, int y) override;
  const std::shared_ptr<MemoryImage>& GetImage() const { return mImage; }

 private:
  std::shared_ptr<MemoryImage> mImage;
};

}  // namespace Pax
