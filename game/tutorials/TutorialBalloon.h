#pragma once
// What the tutorial screens share: the placement of a tutorial balloon, the
// balloon's content (the exclamation mark beside a text 200 pixels wide),
// the fixed update step the fades advance by, the game a tutorial pauses,
// and the shade drawn faded over the window.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/properties/GuiTypes.h"
#include "game/levels/TutorialPlaces.h"

namespace Pax {
class Graphics;
class Image;
class WidgetManager;
}  // namespace Pax

namespace corva {
namespace fw {
class BasicScreen;
class Control;
class Tooltip;
}  // namespace fw

namespace lumbrel {

class Game;
class GameSession;

// Puts the balloon so that the tip of its tail (the middle of its right
// border, or of its left one when flipped horizontally) lands on the point,
// the balloon above it; then pulls it back inside 800 x 600. A vertically
// flipped balloon cannot be placed: throws a std::runtime_error whose text
// is "Cant place tutorial baloon".
void place_tutorial_baloon(fw::Tooltip& balloon, const math::Point2<int>& point);
// The same tail placement for every flip, a vertically flipped balloon
// hanging below the point; nothing is pulled inside the window.
void place_tutorial_baloon_free(fw::Tooltip& balloon, const math::Point2<int>& point);

// The application's update step in seconds (10 ms without an application).
float tutorial_step();
// The application's widget manager, or null.
Pax::WidgetManager* tutorial_widget_manager();
// The game of the session's level, else the session's loaded game; null
// when there is none.
Game* tutorial_game(GameSession& session);
// The exclamation picture beside the text, laid out 200 pixels wide in the
// tooltip font, 5 pixels apart.
boost::shared_ptr<fw::Control> make_tutorial_content(const boost::shared_ptr<Pax::Image>& exclamation,
                                                     const std::wstring& text);
// A new balloon on "root/tooltips/baloon", flipped as asked, around the content.
boost::shared_ptr<fw::Tooltip> make_tutorial_balloon(const boost::shared_ptr<fw::Control>& content,
                                                     bool flip_horizontal, bool flip_vertical);
// Adds the control's widget to the application's widget manager, above all;
// the removal leaves a control that is not there alone.
void add_to_widget_manager(fw::Control& control);
void remove_from_widget_manager(fw::Control& control);
// Moves the shade's alpha one fade step (twice the update step) up to 1 or
// down to 0; true once it got there, the alpha then exactly 1 or 0.
bool step_shade_fade(float& alpha, float step, bool rising);
// The last step of a tutorial: fades the shade out and, once it is gone,
// marks the tutorial as shown and pops the screen; true then.
bool fade_out_and_close(float& alpha, float step, GameSession& session, const std::string& id,
                        fw::BasicScreen& screen);
// Makes the screen's control cover the whole window and pass clicks on to
// the screens below where no control of its own takes them.
void cover_window(fw::BasicScreen& screen);
// Draws the image at the point: plainly at alpha 1, faded by white of alpha
// trunc(alpha * 255 + 0.5) between 0 and 1, not at all at 0 or below.
void draw_faded(Pax::Graphics* g, Pax::Image* image, int x, int y, float alpha);

}  // namespace lumbrel
}  // namespace corva
