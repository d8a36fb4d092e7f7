// The two transparent layers over the level view: the floating strings of
// the board manager and the fly-flowers layer with its visualizers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/FloatStringsControl.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "tests/game/board/CellSkinFixture.h"

namespace float_strings_test_cases {

using corva::math::Dimensions2;
using corva::math::Point2;
using namespace corva::lumbrel;

namespace {

// Copies the pixels row after row, so the result stays valid apart from the image and two pictures
// can be compared as a whole.
std::vector<uint32_t> pixels(Pax::MemoryImage& image) {
  return std::vector<uint32_t>(image.GetBits(), image.GetBits() + image.GetWidth() * image.GetHeight());
}

// A cleared 200 x 150 image; the tests count on an untouched pixel reading as zero.
struct Canvas {
  Canvas() {
    image.Create(200, 150);
    image.Clear();
  }
  Pax::MemoryImage image;
};

// Both layers cover their parent from (0, 0).
TEST(FloatStrings, LayersCoverTheirParent) {
  corva::fw::Control parent;
  // The parent sits away from the origin so that a layer taking over its parent's position would
  // be told apart from one placed at (0, 0).
  parent.set_position(Point2<int>(30, 40));
  parent.set_dimensions(Dimensions2<int>(640, 480));
  FloatStringForSubmitController strings;
  FloatStringsControl control(&parent, &strings);
  FlyFlowersEffectLayer layer(&parent);
  for (corva::fw::Control* c : {static_cast<corva::fw::Control*>(&control),
                                static_cast<corva::fw::Control*>(&layer)}) {
    EXPECT_EQ(Point2<int>(0, 0), c->position());
    EXPECT_EQ(Dimensions2<int>(640, 480), c->dimensions());
  }
  EXPECT_EQ(&strings, control.strings());
  EXPECT_TRUE(layer.is_empty());
}

// The control draws exactly what its controller draws; without one, nothing.
TEST(FloatStrings, DrawsTheControllersStrings) {
  corva::fw::Control parent;
  parent.set_dimensions(Dimensions2<int>(200, 150));
  FloatStringForSubmitController strings;
  strings.add_string(board_test::make_picture(20, 10, 0xFF20C0E0u, board_test::flat_pixel),
                     Point2<int>(100, 100));
  // The strings advance once, before all the drawing; no update comes between the direct draw and
  // the one through the control, so both show the same moment.
  strings.update(0.125f);

  Canvas direct, through, none;
  {
    Pax::Graphics g(&direct.image);
    strings.draw(&g);
  }
  {
    FloatStringsControl control(&parent, &strings);
    Pax::Graphics g(&through.image);
    control.on_draw(&g);
  }
  {
    // A null controller is allowed and must leave the canvas as it was cleared.
    FloatStringsControl control(&parent, nullptr);
    Pax::Graphics g(&none.image);
    control.on_draw(&g);
  }
  const std::vector<uint32_t> drawn = pixels(direct.image);
  // Guards the comparison below: if the controller drew nothing, two blank images would match and
  // prove nothing.
  EXPECT_NE(std::vector<uint32_t>(drawn.size(), 0u), drawn);
  EXPECT_EQ(drawn, pixels(through.image));
  EXPECT_EQ(std::vector<uint32_t>(drawn.size(), 0u), pixels(none.image));
}

// Visualizers draw in registration order, a later one over an earlier one.
TEST(FloatStrings, LayerDrawsVisualizersInRegistrationOrder) {
  // Each square logs its name and fills the same area, so the order shows both in the log and in
  // the colour left on top.
  struct Square : FlyFlowersVisualizer {
    Square(std::vector<std::string>& log, std::string name, uint32_t colour)
        : log(log), name(std::move(name)), colour(colour) {}
    void draw(Pax::Graphics* g) override {
      log.push_back(name);
      g->SetColor(Pax::Color(colour));
      g->FillRect(10, 10, 20, 20);
    }
    std::vector<std::string>& log;
    std::string name;
    uint32_t colour;
  };
  std::vector<std::string> log;
  // Both squares write to the one log by reference, and the layer is given their addresses;
  // declared in this order, the log outlives the squares and the squares outlive the layer.
  Square a(log, "a", 0xFFFF0000u), b(log, "b", 0xFF0000FFu);
  corva::fw::Control parent;
  FlyFlowersEffectLayer layer(&parent);
  layer.add_visualizer(&a);
  layer.add_visualizer(&b);
  EXPECT_FALSE(layer.is_empty());
  Canvas canvas;
  Pax::Graphics g(&canvas.image);
  layer.on_draw(&g);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log);
  // Pixel (15, 15) lies at index 15 * 200 + 15 = 3015, inside both squares, which span 10 to 30.
  // The opaque blue of the second must have replaced the red of the first.
  EXPECT_EQ(0xFF0000FFu, canvas.image.GetBits()[15 * 200 + 15]);
}

}  // namespace

}  // namespace float_strings_test_cases
