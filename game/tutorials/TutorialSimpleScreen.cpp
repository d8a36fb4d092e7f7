/*
 * Runs a one-balloon tutorial as a small state machine that update advances on every on_calculate:
 * mode 0 fades the shade in, 1 waits for a click, 2 fades out and closes, 3 does nothing. The
 * constructor pauses the game and the destructor resumes it, so the pause lasts as long as the
 * screen. The click handler only sets a flag that a later update reads, so the balloon is not torn
 * down inside its own callback. Drawing here covers just the shade, because the balloon is handed
 * to the widget manager.
 */
#include "game/tutorials/TutorialSimpleScreen.h"

#include <stdexcept>

#include "corva/Strings.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/CellSelection.h"
#include "game/controls/BoardControl.h"
#include "game/levels/Level.h"
#include "game/levels/LevelLayout.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/tutorials/TutorialBalloon.h"
#include "game/tutorials/TutorialClickHandler.h"

namespace corva {
namespace lumbrel {

namespace {

boost::shared_ptr<Pax::Image> exclamation_picture() {
  fw::Skin* skin = &fw::required_skin("The tutorial");
  return skin->image("root/tutorial/exclamation_mark");
}

}  // namespace

struct TutorialSimpleScreen::Impl {
  Impl(TutorialSimpleScreen* owner, GameSession& session_, const boost::shared_ptr<Pax::MemoryImage>& shade_,
       const std::string& text_, const math::Point2<int>& point_, const std::string& id_, bool flip_h, bool flip_v)
      : screen(owner), session(session_), step(tutorial_step()), text(text_), point(point_),
        flip_horizontal(flip_h), flip_vertical(flip_v), id(id_), shade(shade_),
        exclamation(exclamation_picture()) {}

  // The balloon goes first, since it has to leave the widget manager while it still exists.
  ~Impl() {
    hide_baloon();
    exclamation.reset();
    shade.reset();
  }

  void mark_dirty() { screen->control()->mark_dirty(); }

  // The handler was made on the balloon's content, so it is dropped before the balloon. With no
  // balloon up this does nothing more, which lets show_baloon and the destructor call it at any
  // time.
  void hide_baloon() {
    click_handler.reset();
    if (!balloon) return;
    remove_from_widget_manager(*balloon);
    balloon.reset();
  }

  void show_baloon() {
    hide_baloon();
    boost::shared_ptr<fw::Control> content = make_tutorial_content(exclamation, corva::widen(text));
    const math::Dimensions2<int> d = content->dimensions();
    // Widened before the balloon is made, so the balloon is built around the final size.
    content->set_dimensions(math::Dimensions2<int>(d.width + 23, d.height));
    // The content places the balloon of each tutorial, named by its id.
    const TutorialBalloonPlace place = tutorial_balloon_place(id, point, flip_horizontal, flip_vertical);
    balloon = make_tutorial_balloon(content, place.flip_horizontal, place.flip_vertical);
    // Near the left or top edge the balloon turns by itself, unless its
    // maker or the content chose the sides; the content's offset turns with
    // it.
    math::Point2<int> tip = place.point;
    if (!place.flip_horizontal && !place.flip_vertical) {
      const math::Dimensions2<int> size = balloon->dimensions();
      // A side turns when the balloon's size reaches the point's coordinate: x 100 with width 120
      // gives -20 and flips, width 100 gives 0 and still flips, width 90 gives 10 and stays.
      const bool left = place.point.x - size.width <= 0, top = place.point.y - size.height <= 0;
      if (left) balloon->flip_horizontal();
      if (top) balloon->flip_vertical();
      // Set again only after both flips, so the content meets the final sides.
      if (left || top) balloon->set_content(content);
      tip = place.turned(left, top);
    }
    place_tutorial_baloon_free(*balloon, tip);
    add_to_widget_manager(*balloon);
    // Attached last, to the content the balloon ends up with. The lambda holds this, so the
    // handler must not outlive Impl.
    click_handler.reset(
        new TutorialClickHandler(balloon->content(), [this](const math::Point2<int>&) { clicked = true; }, true));
    mark_dirty();
  }

  // Runs one case per call, so a mode set here takes effect on the next frame.
  void update() {
    if (mode > 3 || mode < 0) throw std::runtime_error("Unknown mode in tutorial ill flower");
    switch (mode) {
      case 0:
        if (step_shade_fade(shade_alpha, step, true)) {
          show_baloon();
          mode = 1;
        }
        mark_dirty();
        break;
      case 1:
        if (clicked) {
          hide_baloon();
          mode = 2;
          mark_dirty();
        }
        break;
      case 2:
        // Moving to 3 once the close is reported keeps it from being requested again if another
        // frame runs.
        if (fade_out_and_close(shade_alpha, step, session, id, *screen)) mode = 3;
        mark_dirty();
        break;
      default:  // 3: done
        break;
    }
  }

  TutorialSimpleScreen* screen;
  GameSession& session;
  float step;
  // Neither pointer is owned; both stay null when the session has no level.
  Level* level = nullptr;
  BoardControl* board_control = nullptr;
  boost::shared_ptr<fw::Tooltip> balloon;
  std::string text;
  math::Point2<int> point;
  bool flip_horizontal;
  bool flip_vertical;
  std::string id;
  boost::shared_ptr<Pax::MemoryImage> shade;
  float shade_alpha = 0.0f;
  int mode = 0;
  boost::shared_ptr<Pax::Image> exclamation;
  // Set by the click handler and not cleared, as a normal run passes mode 1 once.
  bool clicked = false;
  boost::shared_ptr<TutorialClickHandler> click_handler;
};

// Impl receives this while the screen is still being built, so its constructor may only store the
// pointer.
TutorialSimpleScreen::TutorialSimpleScreen(GameSession& session, const boost::shared_ptr<Pax::MemoryImage>& shade,
                                           const std::string& text, const math::Point2<int>& point,
                                           const std::string& id, bool flip_horizontal, bool flip_vertical)
    : BasicScreen(nullptr, ""),
      impl_(new Impl(this, session, shade, text, point, id, flip_horizontal, flip_vertical)) {
  cover_window(*this);
  impl_->level = session.level();
  if (impl_->level) impl_->board_control = impl_->level->board_control().get();
  if (impl_->board_control)
    if (CellSelection* selection = impl_->board_control->selection()) selection->clear();
  if (Game* game = tutorial_game(session)) game->set_paused(true);
}

TutorialSimpleScreen::~TutorialSimpleScreen() {
  // The game is found through impl_, so impl_ is deleted afterwards.
  if (Game* game = tutorial_game(impl_->session)) game->resume();
  delete impl_;
}

void TutorialSimpleScreen::on_calculate() {
  BasicScreen::on_calculate();
  impl_->update();
}

void TutorialSimpleScreen::on_draw(Pax::Graphics* g) {
  draw_faded(g, impl_->shade.get(), 0, 0, impl_->shade_alpha);
}

int TutorialSimpleScreen::mode() const { return impl_->mode; }
float TutorialSimpleScreen::shade_alpha() const { return impl_->shade_alpha; }
const boost::shared_ptr<fw::Tooltip>& TutorialSimpleScreen::balloon() const { return impl_->balloon; }
void TutorialSimpleScreen::set_mode(int mode) { impl_->mode = mode; }

}  // namespace lumbrel
}  // namespace corva
