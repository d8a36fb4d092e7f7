#pragma once
// An 800 x 600 memory image that records every blit it is asked for: which
// kind, the source picture and rectangle, where it goes, the colour and the
// clip. It still draws, so a test can look at both.

#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"

namespace board_test {

struct Blit {
  std::string kind;       // "blt" (whole pixels, no clip), "float" or "scaled"
  Pax::Image* source;
  Pax::Rect source_rect;
  float x, y;             // the point of "blt" and "float"
  Pax::Rect dest;         // the rectangle of "scaled"
  Pax::Color colour;
  Pax::Rect clip;         // empty for "blt"
};

class RecordingImage : public Pax::MemoryImage {
 public:
  RecordingImage() { Create(800, 600); }

  void Blt(Pax::Image* source, int x, int y, const Pax::Rect& src, const Pax::Color& color,
           int mode) override {
    blits.push_back(Blit{"blt", source, src, float(x), float(y), Pax::Rect(), color, Pax::Rect()});
    Pax::MemoryImage::Blt(source, x, y, src, color, mode);
  }
  void BltAtFloat(Pax::Image* source, float x, float y, const Pax::Rect& src, const Pax::Rect& clip,
                  const Pax::Color& color, int mode) override {
    blits.push_back(Blit{"float", source, src, x, y, Pax::Rect(), color, clip});
    Pax::MemoryImage::BltAtFloat(source, x, y, src, clip, color, mode);
  }
  void BltScaled(Pax::Image* source, const Pax::Rect& dest, const Pax::Rect& src,
                 const Pax::Rect& clip, const Pax::Color& color, int mode, bool fast) override {
    blits.push_back(Blit{"scaled", source, src, 0, 0, dest, color, clip});
    Pax::MemoryImage::BltScaled(source, dest, src, clip, color, mode, fast);
  }

  std::vector<Blit> blits;
};

}  // namespace board_test
