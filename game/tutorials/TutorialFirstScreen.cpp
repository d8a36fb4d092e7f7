/*
 * Leads the player through the first tutorial on a fixed board, as a chain of numbered steps that
 * update() and on_baloon_click() advance. An InputHandler stands between the cursor and the board
 * control, and each step opens it just for the cells or the balloon it teaches. Impl also listens
 * to the game and counts rotated cells, which is how update() learns that a rotation is done. The
 * shade, the pulsing highlight and the balloon are set up when a step is entered, so the order of
 * the steps matters. Saving is switched off while the screen lives.
 */
#include "game/tutorials/TutorialFirstScreen.h"

#include <boost/function.hpp>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameEventsListener.h"
#include "game/controls/BoardControl.h"
#include "game/levels/GameIds.h"
#include "game/levels/Level.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/TutorialPictures.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/tutorials/TutorialBalloon.h"
#include "game/tutorials/TutorialBoard.h"

namespace corva {
namespace lumbrel {

namespace {

typedef std::set<CellIndex> Group;
typedef boost::function<void()> Handler;

// The x and y of the cells that the steps teach. They belong to the board read by
// load_tutorial_board() and have to change together with it.
const CellIndex rotate_1_cells[] = {CellIndex(4, 7), CellIndex(5, 7), CellIndex(5, 8)};
const CellIndex chain_cells[] = {CellIndex(3, 8), CellIndex(4, 8), CellIndex(5, 8)};
const CellIndex rotate_2_cells[] = {CellIndex(0, 6), CellIndex(1, 6), CellIndex(0, 7)};

// Lets through to the board only what the current step teaches; every cursor
// event ends here as handled, so the board control never sees it otherwise.
class InputHandler : public fw::Control {
 public:
  explicit InputHandler(BoardControl* board) : board_(board) {}

  // While false, cursor moves stop here and do not reach the board control.
  bool follow_mouse = false;
  Group left_group;
  Group right_group;

  // The rectangle of the control: left <= x < right, top <= y < bottom.
  void set_click_area(const fw::Control& area, const Handler& handler) {
    // The rectangle is taken once, in window coordinates, so the control must already be in its
    // final place; later moves are not followed.
    const math::Point2<int> at = area.absolute_position();
    const math::Dimensions2<int> d = area.dimensions();
    left_ = at.x;
    top_ = at.y;
    right_ = at.x + d.width;
    bottom_ = at.y + d.height;
    area_handler_ = handler;
  }
  void clear_area_handler() { area_handler_.clear(); }

  fw::EventWanted test_event(const fw::events::Event& e) override {
    return dynamic_cast<const fw::events::CursorEvent*>(&e) != nullptr;
  }

  fw::EventHandled process_event(const fw::events::Event& e) override {
    if (dynamic_cast<const fw::PositionEvent*>(&e)) {
      if (follow_mouse) board_->process_event(e);
    } else if (const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e)) {
      if (matches(left_group)) board_->process_event(e);
      const math::Point2<int> p = press->position();
      if (area_handler_ && left_ <= p.x && p.x < right_ && top_ <= p.y && p.y < bottom_) {
        // The handler may arm a new area.
        const Handler handler = area_handler_;
        // The handler may also clear area_handler_, as on_baloon_click() does; the local copy
        // keeps the running function object alive.
        handler();
      }
    } else if (dynamic_cast<const fw::ContextPressEvent*>(&e)) {
      if (matches(right_group)) board_->process_event(e);
    }
    return fw::EventHandled(true);
  }

 private:
  // The selection is exactly the group.
  bool matches(const Group& group) const {
    CellSelection* selection = board_->selection();
    // An empty group matches nothing, so clearing left_group or right_group is what blocks that
    // button.
    if (group.empty() || !selection || !selection->has_current()) return false;
    std::vector<CellIndex> cells;
    // Equal counts plus membership of each selected cell mean equal sets, whatever the order, as
    // long as the selection names no cell twice.
    if (!selection->cells(cells) || cells.size() != group.size()) return false;
    for (const CellIndex& at : cells)
      if (!group.count(at)) return false;
    return true;
  }

  BoardControl* board_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  Handler area_handler_;
};

std::wstring step_text(const std::string& path) {
  // Without a skin the text is empty and the balloon is still built.
  fw::Skin* skin = fw::skin();
  return skin ? skin->text(path) : std::wstring();
}

namespace tutorial_first_screen_cpp {
boost::shared_ptr<Pax::Image> skin_image(const std::string& path) {
  fw::Skin* skin = &fw::required_skin("The first tutorial");
  return skin->image(path);
}
}  // namespace tutorial_first_screen_cpp

}  // namespace

struct TutorialFirstScreen::Impl : GameEventsListener {
  Impl(TutorialFirstScreen* owner, GameSession& session_)
      : session(session_), step(tutorial_step()), screen(owner),
        exclamation(tutorial_first_screen_cpp::skin_image("root/tutorial/exclamation_mark")) {
    game = tutorial_game(session);
    // Registered as the constructor's last act, so a failure to get the picture cannot leave a
    // dead listener behind. The destructor takes it out again.
    if (game) game->listeners().add(this);
  }

  // Runs before the BasicScreen part of the owner is destroyed, so the screen's control still
  // exists when the input handler is removed from it.
  ~Impl() override {
    hide_baloon();
    if (input && input->parent()) input->remove_from_parent();
    input.reset();
    if (game) game->listeners().remove(this);
    highlight.reset();
    exclamation.reset();
  }

  // Counts one per cell, so a group of three is done at 3. Steps 2 and 8 test for exactly 3 and
  // set the count back to 0.
  void on_cell_rotated(BoardManager&, const CellIndex&) override { ++rotated_cells; }

  void init() {
    const math::Dimensions2<int> size = screen->control()->dimensions();
    shade.Create(std::max(size.width, 0), std::max(size.height, 0));
    shade.Clear();
    level = session.level();
    if (!level) throw std::runtime_error("The first tutorial needs a running level");
    cell_skin = level->cell_skin();
    board_manager = level->board_manager().get();
    board_control = level->board_control().get();
    if (!cell_skin || !board_manager || !board_control)
      throw std::runtime_error("The first tutorial needs the level's board on show");
    input.reset(new InputHandler(board_control));
    screen->control()->add_control(input.get());
    input->follow_mouse = true;
    // Comes last, so that a failure in the checks above leaves the level's board as it was.
    load_tutorial_board(*board_manager);
  }

  void mark_dirty() { screen->control()->mark_dirty(); }

  // A fresh shade with the cells, or the picture, showing through.
  void cells_shade(const CellIndex (&cells)[3]) {
    shade_image(shade);
    for (const CellIndex& at : cells) cut_out_cell(shade, *board_manager, *cell_skin, at);
  }
  void gather_control_shade() {
    shade_image(shade);
    cut_out_image(shade, math::Point2<int>(0, 110), tutorial_first_screen_cpp::skin_image("root/tutorial/gather_ctrl_fader").get());
  }

  // Adds the skin's origin to the view's own position: a view at (96, 224) with the origin at (40,
  // 60) gives (136, 284). The cell must have a view, as the pointer is not checked.
  math::Point2<int> cell_position(int x, int y) const {
    const CellView& view = *board_manager->views().view(x, y);
    const math::Vector2<int> p = view.position();
    const math::Vector2<int> origin = cell_skin->origin();
    return math::Point2<int>(p.x + origin.x, p.y + origin.y);
  }

  void hide_baloon() {
    if (!balloon) return;
    // The dagger's parent is the balloon's content, so it is released before the balloon.
    dagger.reset();
    remove_from_widget_manager(*balloon);
    balloon.reset();
  }

  void add_dagger(fw::Control& content, const Handler& handler) {
    dagger.reset(new fw::ImagePushButton(&content, "root/dagger", fw::names::lang_property_manager_id));
    const boost::shared_ptr<Pax::Image>& normal = dagger->normal_image();
    const math::Dimensions2<int> size =
        normal ? math::Dimensions2<int>(normal->GetWidth(), normal->GetHeight()) : math::Dimensions2<int>(0, 0);
    dagger->set_dimensions(size);
    const math::Dimensions2<int> d = content.dimensions();
    // Content 230 wide and a dagger 18 wide give 253; the dagger then starts at 235, 5 pixels
    // right of the old edge.
    content.set_dimensions(math::Dimensions2<int>(d.width + size.width + 5, d.height));
    dagger->set_position(math::Point2<int>(content.dimensions().width - size.width, 0));
    dagger->set_pressed_handler(handler);
  }

  // The handler runs when the dagger is pressed. Steps that close by a click anywhere on the
  // balloon pass an empty one and call arm_click_area() afterwards.
  void show_baloon(const std::string& text_path, const math::Point2<int>& point, const Handler& handler,
                   bool flip_horizontal, bool flip_vertical) {
    hide_baloon();
    boost::shared_ptr<fw::Control> content = make_tutorial_content(exclamation, step_text(text_path));
    // Widens the content, so it has to come before the balloon is built around it.
    add_dagger(*content, handler);
    // The content places each step's balloon; the step is named as its text.
    const TutorialBalloonPlace place =
        tutorial_balloon_place(text_path.substr(text_path.rfind('@') + 1), point, flip_horizontal, flip_vertical);
    balloon = make_tutorial_balloon(content, place.flip_horizontal, place.flip_vertical);
    // Throws for a vertically flipped balloon, so the place looked up for a step must not ask for
    // that flip; no caller here passes it.
    place_tutorial_baloon(*balloon, place.point);
    add_to_widget_manager(*balloon);
  }

  // Lets the dagger do the step's rotation for the player. The cells are captured by value because
  // the arguments are gone by the time it runs.
  Handler rotation(const CellIndex& a, const CellIndex& b, const CellIndex& c) {
    BoardControl* board = board_control;
    const std::vector<CellIndex> cells = {a, b, c};
    return [board, cells] { board->rotate(cells); };
  }

  // The place is in fixed window pixels, not worked out from the cells, so it has to be changed
  // along with the cell lists.
  void set_highlight(int x, int y) {
    highlight_alpha = 0.0f;
    highlight = tutorial_first_screen_cpp::skin_image("root/cell_skin/simple/selection_down");
    highlight_x = x;
    highlight_y = y;
  }

  // Needs a balloon that is already placed, hence the call after show_baloon(). The area covers
  // the whole content, dagger included.
  void arm_click_area() {
    input->set_click_area(*balloon->content(), [this] { on_baloon_click(); });
  }

  // Armed in steps 3 and 7 only. Step 3 resumes the game and goes on to the fade out; step 7 moves
  // on to the second rotation.
  void on_baloon_click() {
    if (mode == 3) {
      if (game) game->resume();
      input->clear_area_handler();
      hide_baloon();
      // Fills the shade anew, which closes the holes over the chain before it fades out.
      shade_image(shade);
      mode = 4;
    } else {
      cells_shade(rotate_2_cells);
      show_baloon("root/tutorial/@rotate_2", cell_position(1, 6),
                  rotation(CellIndex(0, 7), CellIndex(1, 6), CellIndex(0, 6)), true, false);
      input->follow_mouse = true;
      // This step is taught with the other button, so right_group is filled and left_group stays
      // empty.
      input->right_group = Group(std::begin(rotate_2_cells), std::end(rotate_2_cells));
      input->clear_area_handler();
      set_highlight(145, 320);
      mode = 8;
    }
    mark_dirty();
  }

  // True once the fade reached full.
  bool fade(bool rising) {
    if (step_shade_fade(shade_alpha, step, rising)) return true;
    mark_dirty();
    return false;
  }
  bool fade_in() { return fade(true); }
  bool fade_out() { return fade(false); }

  void update() {
    // The highlight pulses between 0 and 1: at a speed of 2 and a 10 ms step it changes by 0.02 a
    // frame, about 50 frames each way. A speed left negative by an earlier highlight turns
    // positive on the first update, when alpha drops to 0 or below.
    if (highlight) {
      highlight_alpha += step * highlight_speed;
      if (highlight_alpha >= 1.0f) {
        highlight_alpha = 1.0f;
        highlight_speed = -highlight_speed;
      } else if (highlight_alpha <= 0.0f) {
        highlight_alpha = 0.0f;
        highlight_speed = -highlight_speed;
      }
      mark_dirty();
    }
    if (mode > 10 || mode < 0) throw std::runtime_error("Unknown tutorial mode");
    switch (mode) {
      case 0:
        // Waits until the board control stands at the skin's x origin, because cell_position()
        // works from that origin.
        if (board_control->position().x == cell_skin->origin().x) {
          mode = 1;
          cells_shade(rotate_1_cells);
          mark_dirty();
        }
        break;
      case 1:
        if (fade_in()) {
          show_baloon("root/tutorial/@rotate_1", cell_position(5, 7),
                      rotation(CellIndex(4, 7), CellIndex(5, 7), CellIndex(5, 8)), false, false);
          // Filled only after the fade in, so a press during step 1 cannot rotate anything.
          input->left_group = Group(std::begin(rotate_1_cells), std::end(rotate_1_cells));
          mode = 2;
          set_highlight(370, 365);
          mark_dirty();
        }
        break;
      case 2:
        // Reached by a left press on the group or by the balloon's dagger.
        if (rotated_cells == 3) {
          highlight.reset();
          rotated_cells = 0;
          // The pause lasts until on_baloon_click() resumes the game in step 3.
          if (game) game->set_paused(true);
          if (CellSelection* selection = board_control->selection()) selection->clear();
          // With moves blocked, the board control gets no cursor event that could select cells
          // again while the balloon is explained.
          input->follow_mouse = false;
          input->left_group.clear();
          input->right_group.clear();
          mode = 3;
          cells_shade(chain_cells);
          show_baloon("root/tutorial/@show_chain", cell_position(4, 8), Handler(), false, false);
          arm_click_area();
          mark_dirty();
        }
        break;
      case 4:
        if (fade_out()) mode = 5;
        break;
      case 5:
        // The gathering control is explained only once no fall, removal or arrival is left pending
        // on the board.
        if (board_manager->falls_pending() == 0 && board_manager->removals_pending() == 0 &&
            board_manager->arrivals_pending() == 0) {
          gather_control_shade();
          mode = 6;
          mark_dirty();
        }
        break;
      case 6:
        if (fade_in()) {
          show_baloon("root/tutorial/@show_gather_ctrl", math::Point2<int>(40, 150), Handler(), true, false);
          arm_click_area();
          mode = 7;
          mark_dirty();
        }
        break;
      case 8:
        if (rotated_cells == 3) {
          highlight.reset();
          hide_baloon();
          rotated_cells = 0;
          input->follow_mouse = false;
          input->left_group.clear();
          input->right_group.clear();
          mode = 9;
          mark_dirty();
        }
        break;
      case 9:
        // On the last step of the fade this also marks the tutorial as shown and pops the screen,
        // so step 10 has nothing left to do.
        if (fade_out_and_close(shade_alpha, step, session, tutorial_first_screen, *screen))
          mode = 10;
        else
          mark_dirty();
        break;
      default:  // 3 and 7 wait for the balloon's click, 10 for nothing
        break;
    }
  }

  void draw(Pax::Graphics* g) {
    // Drawn below the shade, so it shows at full strength only through the holes cut for the
    // cells.
    if (highlight) draw_faded(g, highlight.get(), highlight_x, highlight_y, highlight_alpha);
    draw_faded(g, &shade, 0, 0, shade_alpha);
  }

  GameSession& session;
  Game* game = nullptr;
  float step;
  Pax::MemoryImage shade;
  float shade_alpha = 0.0f;
  int mode = 0;
  // The level, its skin, board and controls are borrowed: these plain pointers do not keep them
  // alive, so the level must outlast the screen.
  Level* level = nullptr;
  CellSkin* cell_skin = nullptr;
  BoardManager* board_manager = nullptr;
  BoardControl* board_control = nullptr;
  boost::shared_ptr<fw::Tooltip> balloon;
  int highlight_x = 0, highlight_y = 0;
  float highlight_alpha = 0.0f;
  float highlight_speed = 2.0f;
  boost::shared_ptr<Pax::Image> highlight;
  TutorialFirstScreen* screen;
  boost::shared_ptr<Pax::Image> exclamation;
  boost::shared_ptr<InputHandler> input;
  boost::shared_ptr<fw::ImagePushButton> dagger;
  int rotated_cells = 0;
};

TutorialFirstScreen::TutorialFirstScreen(GameSession& session) : BasicScreen(nullptr, ""), impl_(nullptr) {
  impl_ = new Impl(this, session);
  try {
    cover_window(*this);
    impl_->init();
  } catch (...) {
    // Takes the input handler and the game listener out again, since the destructor will not run.
    delete impl_;
    impl_ = nullptr;
    throw;
  }
  // Done only after init() succeeded: the destructor is what turns saving back on, and it does not
  // run after a throw.
  if (impl_->game) impl_->game->set_saving_enabled(false);
}

TutorialFirstScreen::~TutorialFirstScreen() {
  // The game pointer lives in the Impl, so saving is turned on before the Impl is deleted.
  if (impl_ && impl_->game) impl_->game->set_saving_enabled(true);
  delete impl_;
}

void TutorialFirstScreen::on_calculate() {
  BasicScreen::on_calculate();
  impl_->update();
}

void TutorialFirstScreen::on_draw(Pax::Graphics* g) { impl_->draw(g); }

int TutorialFirstScreen::mode() const { return impl_->mode; }
float TutorialFirstScreen::shade_alpha() const { return impl_->shade_alpha; }
const Pax::MemoryImage& TutorialFirstScreen::shade() const { return impl_->shade; }
const boost::shared_ptr<fw::Tooltip>& TutorialFirstScreen::balloon() const { return impl_->balloon; }
bool TutorialFirstScreen::has_highlight() const { return bool(impl_->highlight); }
float TutorialFirstScreen::highlight_alpha() const { return impl_->highlight_alpha; }
int TutorialFirstScreen::rotated_cells() const { return impl_->rotated_cells; }
// Changes just the number. Shade, balloon and allowed cells are set up while leaving the step
// before, so a jump brings none of them.
void TutorialFirstScreen::set_mode(int mode) { impl_->mode = mode; }

}  // namespace lumbrel
}  // namespace corva
