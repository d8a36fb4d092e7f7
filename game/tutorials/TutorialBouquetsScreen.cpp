/*
 * Runs the buyers' tutorial as a numbered sequence that on_calculate() advances: wait for the
 * buyers, fade a shade in, show a balloon, wait for clicks, fade out and pop. Presses come in
 * through a TutorialClickHandler, are only noted in clicked and click_point, and are acted on by
 * the next update(). The game is paused as the fade in starts and resumed when the balloon closes,
 * before the fade out. Impl holds this state; on_draw() paints just the shade, since the balloon
 * sits in the application's widget manager.
 */
#include "game/tutorials/TutorialBouquetsScreen.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/controls/BoardControl.h"
#include "game/controls/BouquetsControl.h"
#include "game/levels/GameIds.h"
#include "game/levels/Level.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/TutorialPictures.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/tutorials/TutorialBalloon.h"
#include "game/tutorials/TutorialClickHandler.h"

namespace corva {
namespace lumbrel {

namespace {

namespace tutorial_bouquets_screen_cpp {
fw::Skin& the_skin() { return fw::required_skin("The bouquets tutorial"); }
}  // namespace tutorial_bouquets_screen_cpp

}  // namespace

struct TutorialBouquetsScreen::Impl {
  Impl(TutorialBouquetsScreen* owner, GameSession& session_)
      : screen(owner), session(session_), step(tutorial_step()),
        exclamation(tutorial_bouquets_screen_cpp::the_skin().image("root/tutorial/exclamation_mark")) {}

  // The balloon was added to the application's widget manager, not to this screen, so it has to be
  // taken out before the Impl goes.
  ~Impl() {
    hide_baloon();
    exclamation.reset();
  }

  // Reads the size of the screen's control, so cover_window() has to run first. Without a level
  // the pointers stay null and update() keeps waiting in step 0.
  void init() {
    level = session.level();
    if (level) {
      cell_skin = level->cell_skin();
      board_manager = level->board_manager().get();
      board_control = level->board_control().get();
    }
    const math::Dimensions2<int> size = screen->control()->dimensions();
    shade.Create(std::max(size.width, 0), std::max(size.height, 0));
    shade_image(shade);
    cut_out_image(shade, math::Point2<int>(611, 0), tutorial_bouquets_screen_cpp::the_skin().image("root/bouquets/roll").get());
  }

  Game* game() { return tutorial_game(session); }
  void mark_dirty() { screen->control()->mark_dirty(); }

  // The click handler goes first because its parent is the balloon's content. With no balloon the
  // rest is skipped, so a repeated call does nothing.
  void hide_baloon() {
    click_handler.reset();
    if (!balloon) return;
    remove_from_widget_manager(*balloon);
    balloon.reset();
  }

  // The part after the last '@' is the step's name: "root/tutorial/@bouquets_buers_order" is
  // looked up as "bouquets_buers_order". A balloon already on show is replaced.
  void show_baloon(const std::string& text, const math::Point2<int>& point, bool flip_horizontal,
                   bool flip_vertical) {
    hide_baloon();
    boost::shared_ptr<fw::Control> content = make_tutorial_content(exclamation, tutorial_bouquets_screen_cpp::the_skin().text(text));
    const math::Dimensions2<int> d = content->dimensions();
    // The extra 23 pixels leave room for the handler's dagger at the right edge. They must be
    // added before the handler is built, because it takes the content's size once, in its
    // constructor.
    content->set_dimensions(math::Dimensions2<int>(d.width + 23, d.height));
    // The content places each step's balloon; the step is named as its text.
    const TutorialBalloonPlace place =
        tutorial_balloon_place(text.substr(text.rfind('@') + 1), point, flip_horizontal, flip_vertical);
    balloon = make_tutorial_balloon(content, place.flip_horizontal, place.flip_vertical);
    place_tutorial_baloon_free(*balloon, place.point);
    add_to_widget_manager(*balloon);
    // With false, presses outside the balloon are reported too; step 2 needs them to find the
    // buyer that was clicked.
    click_handler.reset(new TutorialClickHandler(
        balloon->content(), [this](const math::Point2<int>& p) { on_click(p); }, false));
    mark_dirty();
  }

  // Only notes the press, because acting on it can delete the handler that is making this call. A
  // second press before the next update() overwrites the first.
  void on_click(const math::Point2<int>& p) {
    clicked = true;
    click_point = p;
  }

  bool click_on_balloon() {
    fw::Control* content = balloon ? balloon->content() : nullptr;
    return content && content->hit_test(click_point);
  }

  // The buyer's order balloon and picture show through a fresh shade.
  void highlight_buyer(fw::Control* order, Pax::Image* picture, const math::Point2<int>& position) {
    shade_image(shade);
    if (order) {
      const math::Dimensions2<int> size = order->dimensions();
      Pax::MemoryImage image;
      image.Create(std::max(size.width, 0), std::max(size.height, 0));
      image.Clear();
      {
        // The braces end the Graphics before cut_out_image() reads the picture drawn through it.
        Pax::Graphics g(&image);
        order->draw_at(&g, 0, 0);
      }
      cut_out_image(shade, order->absolute_position(), &image);
    }
    cut_out_image(shade, position, picture);
  }

  // The game runs again from here on, so it is already moving while step 4 fades the shade out.
  void close_balloon() {
    if (Game* g = game()) g->resume();
    hide_baloon();
    mode = 4;
    mark_dirty();
  }

  void update() {
    if (mode > 5 || mode < 0) throw std::runtime_error("Unknown mode in tutorial bouquets screen");
    switch (mode) {
      case 0: {
        BouquetsControl* buyers = level ? level->bouquets_control().get() : nullptr;
        if (buyers && buyers->all_buyers_present()) {
          mode = 1;
          if (Game* g = game()) g->set_paused(true);
        }
        break;
      }
      case 1:
        // Alpha moves by twice the step: at 10 ms it gains 0.02 a frame and needs about 50 frames.
        // No click handler exists until the balloon is shown.
        if (step_shade_fade(shade_alpha, step, true)) {
          show_baloon("root/tutorial/@bouquets_buers_order", math::Point2<int>(710, 360), false, true);
          mode = 2;
        }
        mark_dirty();
        break;
      case 2:
        if (!clicked) break;
        clicked = false;
        // The balloon is tested before the buyers, so a press on it closes the tutorial even where
        // a buyer lies beneath.
        if (click_on_balloon()) {
          close_balloon();
          session.insert_tutorial_shown(tutorial_bouquets_buers_order);
          break;
        }
        // A press that hits neither the balloon nor a buyer changes nothing, and the step goes on
        // waiting.
        if (BouquetsControl* buyers = level ? level->bouquets_control().get() : nullptr) {
          BouquetsControl::BuyerLook look;
          if (buyers->click_buyer_at(click_point, look)) {
            shade_alpha = 1.0f;
            highlight_buyer(look.balloon.get(), look.picture.get(), look.position);
            math::Point2<int> point = look.position;
            if (look.balloon) {
              const math::Point2<int> at = look.balloon->absolute_position();
              const math::Dimensions2<int> d = look.balloon->dimensions();
              // The middle of the order balloon's lower edge: at (650, 100) with a size of 80 x 60
              // it is (690, 160). Without an order balloon the picture's position is used.
              point = math::Point2<int>(at.x + d.width / 2, at.y + d.height);
            }
            show_baloon("root/tutorial/@bouquets_buers_comb", point, false, true);
            mode = 3;
            // This path does not pass through the marking above, so both ids are marked here.
            session.insert_tutorial_shown(tutorial_bouquets_buers_order);
            session.insert_tutorial_shown(tutorial_bouquets_buers_comb);
          }
        }
        break;
      case 3:
        if (!clicked) break;
        clicked = false;
        if (click_on_balloon()) close_balloon();
        break;
      case 4:
        if (fade_out_and_close(shade_alpha, step, session, tutorial_bouquets_buers_order, *screen)) mode = 5;
        mark_dirty();
        break;
      default:  // 5: done
        break;
    }
  }

  TutorialBouquetsScreen* screen;
  GameSession& session;
  float step;
  Level* level = nullptr;
  CellSkin* cell_skin = nullptr;
  BoardManager* board_manager = nullptr;
  BoardControl* board_control = nullptr;
  boost::shared_ptr<fw::Tooltip> balloon;
  Pax::MemoryImage shade;
  float shade_alpha = 0.0f;
  int mode = 0;
  boost::shared_ptr<Pax::Image> exclamation;
  bool clicked = false;
  math::Point2<int> click_point{0, 0};
  boost::shared_ptr<TutorialClickHandler> click_handler;
};

TutorialBouquetsScreen::TutorialBouquetsScreen(GameSession& session)
    : BasicScreen(nullptr, ""), impl_(new Impl(this, session)) {
  try {
    cover_window(*this);
    impl_->init();
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the Impl is deleted here.
    delete impl_;
    impl_ = nullptr;
    throw;
  }
  if (impl_->board_control)
    if (CellSelection* selection = impl_->board_control->selection()) selection->clear();
}

TutorialBouquetsScreen::~TutorialBouquetsScreen() { delete impl_; }

void TutorialBouquetsScreen::on_calculate() {
  BasicScreen::on_calculate();
  impl_->update();
}

void TutorialBouquetsScreen::on_draw(Pax::Graphics* g) { draw_faded(g, &impl_->shade, 0, 0, impl_->shade_alpha); }

int TutorialBouquetsScreen::mode() const { return impl_->mode; }
float TutorialBouquetsScreen::shade_alpha() const { return impl_->shade_alpha; }
const Pax::MemoryImage& TutorialBouquetsScreen::shade() const { return impl_->shade; }
const boost::shared_ptr<fw::Tooltip>& TutorialBouquetsScreen::balloon() const { return impl_->balloon; }
// Changes just the number. The shade, balloon and pause of a step are made by update() on the way
// into it, so a jump makes none of them.
void TutorialBouquetsScreen::set_mode(int mode) { impl_->mode = mode; }

}  // namespace lumbrel
}  // namespace corva
