// Test support: the seven advice lines with which Info answers a cartridge it cannot name.
#pragma once

#include <QStringList>

inline const QStringList info_advice = {"Can not auto detect cartridge information.",
                                        "Make sure:",
                                        " 1.Insert a MD/GENS cartridge.",
                                        " 2.Turn off anti-virus software.",
                                        " 3.Cartrodge damaged or dirty.",
                                        " 4.Unknow cartridge(Try to set by yourself).",
                                        " 5.Click <info> again to retry."};
