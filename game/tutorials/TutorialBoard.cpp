#include "game/tutorials/TutorialBoard.h"

#include <string>

#include "corva/io/FStream.h"
#include "corva/io/Stream.h"
#include "game/board/BoardManager.h"
#include "game/board/Cell.h"
#include "game/board/CellView.h"

namespace corva {
namespace lumbrel {

const char* const tutorial_board_path = "data/tutorial/board.dat";

namespace {

namespace tutorial_board_cpp {
[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw io::Failure("The tutorial board \"" + path + "\" cannot be used: " + reason);
}
}  // namespace tutorial_board_cpp

}  // namespace

void load_tutorial_board(BoardManager& manager, const std::string& path) {
  // No buffer, a failed read and a skipped object raise at once; a short
  // read is found below.
  const int mask = io::Stream::bad | io::Stream::fail | io::Stream::skipped;
  Board read;
  std::string problem;
  try {
    io::IFStream stream(path.c_str(), 1, mask);
    read.read(stream);
    if (!stream.good()) problem = "the file is cut short";
  } catch (const io::Failure& e) {
    problem = e.what();
  }
  if (!problem.empty()) tutorial_board_cpp::refuse(path, problem);
  Board& board = manager.board();
  const CellViewGrid& views = manager.views();
  // Every view shows the cell at its place: the board must keep its size.
  if (read.width() != views.width() || read.height() != views.height() ||
      board.width() != views.width() || board.height() != views.height())
    tutorial_board_cpp::refuse(path, "it holds a board of " + std::to_string(read.width()) + " x " +
                     std::to_string(read.height()) + ", the level's is " + std::to_string(views.width()) +
                     " x " + std::to_string(views.height()));
  // Cell by cell, so the views' references to the cells stay valid.
  for (int32_t y = 0; y < read.height(); ++y)
    for (int32_t x = 0; x < read.width(); ++x) board.cell(x, y) = read.cell(x, y);
  for (const boost::shared_ptr<CellView>& view : views.views())
    if (view) {
      view->refresh_image();
      view->update_bonus_icon();
    }
}

}  // namespace lumbrel
}  // namespace corva
