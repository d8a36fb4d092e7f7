#pragma once
// The fixed board of the first tutorial, read from an object-stream file
// into a running level in place of the board it was playing.

#include <string>

namespace corva {
namespace lumbrel {

class BoardManager;

// "data/tutorial/board.dat".
extern const char* const tutorial_board_path;

// Reads the board block of the file and puts its cells on the manager's
// board, then every view takes its new picture. A file that is missing,
// damaged, cut short, or whose board is not the size of the manager's views
// throws a corva::io::Failure naming the file and the reason; the level's
// board and views are then left as they were.
void load_tutorial_board(BoardManager& manager, const std::string& path = tutorial_board_path);

}  // namespace lumbrel
}  // namespace corva
