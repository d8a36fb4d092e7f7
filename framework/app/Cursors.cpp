/*
 * Builds the two hand cursors from lists of rectangles and registers them with the window system.
 * make_cursor turns a list into a 32 by 32 pair of bit planes with a white body and a black
 * outline. The two accessors build their planes on the first call and return the same static
 * object afterwards, so the references stay valid. DefineCustomCursors then passes both to the
 * window system as custom_1 and custom_2.
 */
#include "framework/app/Cursors.h"

#include <cstring>

#include "platform/window/Window.h"

namespace Pax {
namespace {

struct Box {
  int x0, y0, x1, y1;  // inclusive
};

// Fills a shape made of boxes: white inside, a black outline around it.
CursorPlanes make_cursor(const Box* boxes, int count, int hot_x, int hot_y) {
  // The boxes are not clipped, so their coordinates must lie in 0 to 31.
  bool inside[32][32] = {};
  for (int i = 0; i < count; ++i)
    for (int y = boxes[i].y0; y <= boxes[i].y1; ++y)
      for (int x = boxes[i].x0; x <= boxes[i].x1; ++x) inside[y][x] = true;
  CursorPlanes planes{};
  std::memset(&planes, 0, sizeof(planes));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (!inside[y][x]) continue;
      // The border tests come first, so the neighbour lookups stay inside the array. Testing the
      // union of the boxes means touching fingers get no line between them.
      const bool edge = x == 0 || y == 0 || x == 31 || y == 31 || !inside[y][x - 1] || !inside[y][x + 1] ||
                        !inside[y - 1][x] || !inside[y + 1][x];
      // Rows are 4 bytes, leftmost pixel in the highest bit: x 10, y 4 gives byte 17, bit 5.
      const int byte = y * 4 + x / 8, bit = 7 - x % 8;
      planes.mask[byte] |= uint8_t(1 << bit);
      if (edge) planes.image[byte] |= uint8_t(1 << bit);
    }
  planes.hot_x = hot_x;
  planes.hot_y = hot_y;
  return planes;
}

}  // namespace

const CursorPlanes& PointingHandCursor() {
  static const Box boxes[] = {
      {9, 3, 13, 16},   // index finger
      {14, 10, 17, 17}, {18, 11, 21, 17}, {22, 12, 24, 18},  // folded fingers
      {5, 14, 9, 19},   // thumb
      {8, 16, 24, 27},  // palm
  };
  static const CursorPlanes planes = make_cursor(boxes, 6, 11, 4);
  return planes;
}

const CursorPlanes& OpenHandCursor() {
  static const Box boxes[] = {
      {8, 8, 11, 17}, {12, 5, 15, 17}, {16, 6, 19, 17}, {20, 9, 23, 18},  // fingers
      {3, 15, 7, 21},                                                     // thumb
      {7, 17, 24, 28},                                                    // palm
  };
  static const CursorPlanes planes = make_cursor(boxes, 6, 15, 10);
  return planes;
}

void DefineCustomCursors() {
  const CursorPlanes& hand = PointingHandCursor();
  const CursorPlanes& open = OpenHandCursor();
  platform::window_system().define_cursor(platform::Cursor::custom_1, hand.image, hand.mask, hand.hot_x, hand.hot_y);
  platform::window_system().define_cursor(platform::Cursor::custom_2, open.image, open.mask, open.hot_x, open.hot_y);
}

}  // namespace Pax
