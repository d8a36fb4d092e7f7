/*
 * Shared helpers for tutorial balloons and the screens that show them. A balloon is built from a
 * content control, placed so that its side border lies near the target point, and added to the
 * application's widget manager. The fade helpers work on an alpha that the caller owns and passes
 * back each frame, and the last step of a fade-out records the tutorial and closes its screen.
 */
#include "game/tutorials/TutorialBalloon.h"

#include <stdexcept>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/widgets/WidgetManager.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/levels/Level.h"
#include "game/levels/LevelLayout.h"
#include "game/session/GameSession.h"

namespace corva {
namespace lumbrel {

// Puts the balloon above the point and keeps it inside 800 by 600. Unflipped, with width 200,
// right border 40 and point x 100, x is 100 - 200 + 20 = -80, which becomes 0. A vertically
// flipped balloon is refused with an exception, since y is worked out only for a balloon above its
// point.
void place_tutorial_baloon(fw::Tooltip& balloon, const math::Point2<int>& point) {
  if (balloon.is_flipped_vertical()) throw std::runtime_error("Cant place tutorial baloon");
  const math::Dimensions2<int> d = balloon.dimensions();
  const int w = d.width, h = d.height;
  int x = balloon.is_flipped_horizontal() ? point.x - static_cast<int>(balloon.border_left()) / 2
                                          : point.x - w + static_cast<int>(balloon.border_right()) / 2;
  int y = point.y - h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x + w > 800) x = 800 - w;
  if (y + h > 600) y = 600 - h;
  balloon.set_position(math::Point2<int>(x, y));
}

void place_tutorial_baloon_free(fw::Tooltip& balloon, const math::Point2<int>& point) {
  const math::Dimensions2<int> d = balloon.dimensions();
  const int x = balloon.is_flipped_horizontal()
                    ? point.x - static_cast<int>(balloon.border_left()) / 2
                    : point.x - d.width + static_cast<int>(balloon.border_right()) / 2;
  // A vertically flipped balloon hangs below the point. Nothing is clamped here, so the result may
  // lie outside the window.
  const int y = balloon.is_flipped_vertical() ? point.y : point.y - d.height;
  balloon.set_position(math::Point2<int>(x, y));
}

float tutorial_step() {
  const Pax::PaxAppBase* app = Pax::GetApp();
  // Milliseconds become seconds; without an application the step is 10 ms, or 0.01.
  return static_cast<float>(app ? app->GetFrameTime() : 10) / 1000.0f;
}

Pax::WidgetManager* tutorial_widget_manager() {
  Pax::PaxAppBase* app = Pax::GetApp();
  return app ? app->mWidgetManager : nullptr;
}

Game* tutorial_game(GameSession& session) {
  // The level's own game comes first; the session's game is used only when there is no level or
  // the level has none.
  if (Level* level = session.level())
    if (level->game()) return level->game();
  return session.has_game() ? session.game() : nullptr;
}

boost::shared_ptr<fw::Control> make_tutorial_content(const boost::shared_ptr<Pax::Image>& exclamation,
                                                     const std::wstring& text) {
  fw::Skin* skin = fw::skin();
  if (!skin) throw std::runtime_error("The tutorial balloons need the skin");
  boost::shared_ptr<fw::TextSpot> spot(new fw::TextSpot);
  spot->set_dimensions(math::Dimensions2<int>(200, 0));
  spot->set_font(skin->font("root/tooltips/tooltip/font"));
  spot->set_text(text);
  return boost::shared_ptr<fw::Control>(new ImageWithTextControl(exclamation, 1.0f, spot, 5));
}

boost::shared_ptr<fw::Tooltip> make_tutorial_balloon(const boost::shared_ptr<fw::Control>& content,
                                                     bool flip_horizontal, bool flip_vertical) {
  boost::shared_ptr<fw::Tooltip> balloon(
      new fw::Tooltip("root/tooltips/baloon", fw::names::common_property_manager_id));
  if (flip_horizontal) balloon->flip_horizontal();
  if (flip_vertical) balloon->flip_vertical();
  balloon->set_content(content);
  return balloon;
}

void add_to_widget_manager(fw::Control& control) {
  if (Pax::WidgetManager* manager = tutorial_widget_manager()) manager->AddWidget(control.widget());
}

void remove_from_widget_manager(fw::Control& control) {
  Pax::WidgetManager* manager = tutorial_widget_manager();
  if (manager && manager->HasWidget(control.widget())) manager->RemoveWidget(control.widget());
}

void draw_faded(Pax::Graphics* g, Pax::Image* image, int x, int y, float alpha) {
  // The negated test also turns away a NaN alpha.
  if (!g || !image || !(alpha > 0.0f)) return;
  if (alpha == 1.0f) {
    g->DrawImage(image, x, y);
    return;
  }
  const Pax::Color colour = g->GetColor();
  const bool tint = g->GetTintImages();
  // Adding 0.5 rounds to the nearest step: alpha 0.5 gives 128. Colour and tint flag are put back
  // after the draw, so later drawing is unaffected.
  g->SetColor(Pax::Color(255, 255, 255, static_cast<int>(alpha * 255.0f + 0.5f)));
  g->SetTintImages(true);
  g->DrawImage(image, x, y);
  g->SetTintImages(tint);
  g->SetColor(colour);
}

bool step_shade_fade(float& alpha, float step, bool rising) {
  // Alpha moves by twice the step, so a full fade takes half a second. Rising from 0.9 with step
  // 0.1 would give 1.1, so alpha is set to exactly 1, the value draw_faded compares with to draw
  // untinted.
  if (rising ? alpha + 2.0f * step >= 1.0f : alpha - 2.0f * step <= 0.0f) {
    alpha = rising ? 1.0f : 0.0f;
    return true;
  }
  alpha += rising ? 2.0f * step : -2.0f * step;
  return false;
}

bool fade_out_and_close(float& alpha, float step, GameSession& session, const std::string& id,
                        fw::BasicScreen& screen) {
  // After the fade ends alpha stays at 0, so another call with a step of 0 or more would record
  // and pop again; the caller must stop once this returns true.
  if (!step_shade_fade(alpha, step, false)) return false;
  // Recorded before the pop, so the tutorial already counts as shown when the screen closes.
  session.insert_tutorial_shown(id);
  if (fw::ScreenSystem* system = screen.system()) system->pop_current_screen();
  return true;
}

void cover_window(fw::BasicScreen& screen) {
  screen.control()->set_position(math::Point2<int>(0, 0));
  screen.control()->set_dimensions(application_size());
  screen.control()->clear_modal();
}

}  // namespace lumbrel
}  // namespace corva
