// Where the save-boards tables come from: the one the program carries, built in from
// save_boards.tsv, and the rows a user keeps in their data folder, which come first.
#pragma once

#include <string>

#include "save_board_table.h"

namespace saves {

// The built-in table (the build refuses a malformed row of save_boards.tsv).
const SaveBoardTable &built_in_save_boards();

// Where a user keeps rows of their own: $XDG_DATA_HOME/zu-dezedu/save-boards.tsv, by default
// ~/.local/share/zu-dezedu/save-boards.tsv; empty when neither variable names a folder.
std::string user_save_boards_path();

// The rows of `user_file`, when it exists (a missing file is no problem; an unreadable one, or
// one over 1 MiB, is), followed by the built-in rows.
SaveBoardTable load_save_boards(const std::string &user_file);

} // namespace saves
