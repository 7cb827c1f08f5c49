// Developer tool: shows the drive letters that the device link sees on this machine.
#include "drive_table.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 2 || std::strcmp(argv[1], "--list-drives") != 0) {
        std::fprintf(stderr, "usage: %s --list-drives\n", argv[0]);
        return 2;
    }
    std::printf("%-6s %-10s %-20s %s\n", "Drive", "Type", "Label", "Mount point");
    for (const Drive &drive : machine_drives(true))
        std::printf("%c:     %-10s %-20s %s\n", drive.letter,
                    drive.removable ? "removable" : "fixed", drive.label.c_str(),
                    drive.mount_point.c_str());
    return 0;
}
