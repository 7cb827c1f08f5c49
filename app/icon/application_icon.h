// The program's icon, in every size it was rendered at, for the window and the task switcher.
#pragma once

#include <QIcon>

QIcon application_icon();
