// Where a dump finds its mapper script.
#pragma once

#include <QString>

// The path of a mapper script, given the program's folder and the script's place under it
// ("/mapper/normal.nut"). The folder beside the program comes first, as in a build tree or a
// program unpacked into one folder; then the installed data folder (share/zu-dezedu/ next to
// bin/). When neither holds the script, the path beside the program is returned, so that the
// message about a missing script names the place where a user would put it.
QString mapper_script_path(const QString &programDir, const QString &scriptUnderProgramDir);
