// The dumper simulator's device model: what stands in the dumper's place when there is no
// hardware. Plain C++ without FUSE, so unit tests drive it directly; sim/fuse serves it as a
// drive. The model is not thread-safe: SharedModel (sim/fuse/shared_model.h) puts a lock
// around it for the FUSE server and the tests.
//
// The drive holds three files:
//
//   CMD.CMD       the command mailbox. Every 512-byte block written to it is checked (marker
//                 0x5A, CRC-16/XMODEM of bytes 0..509 stored high byte first in 510, 511, known
//                 command, undefined bytes zero) and executed; a write may carry several blocks.
//                 Malformed blocks are refused and kept in rejected(); a real dumper would
//                 silently ignore them.
//   DUMP.ROM      a 4 MiB window of the cartridge's address space, offset 0 = start of the
//                 cartridge. While parallel save RAM is mapped in (1 written to 0xA130F1), the
//                 dumper collects the save RAM's bytes from its lanes for the host: offset
//                 0x200000 + n reads save byte n (0xFF beyond the save size), so a 32 KiB save is
//                 read with plain reads of 32 KiB from 0x200000.
//   P-DRIVER.DMP  64 KiB: the 16-byte identity at 32768 (zero-padded), the answer of the last
//                 read_serial (8 bytes) or read_page_checksum (2 bytes, low byte first) at 0.
//
// Reads are unbuffered reads: offset and length must both be multiples of 512 or the read
// fails with EINVAL, on every file. A read is one read request reaching the device: through
// the FUSE server a read of up to 1 MiB into a page-aligned buffer is one request; the kernel
// may cut a read into a buffer that is only 512-aligned into several, each of whole sectors.
// Buffers that are not even 512-aligned can be cut off sector bounds and fail, as they would on
// a real drive opened for unbuffered reads.
//
// Cartridge bus (group 0x13): init_bus (0x01) resets the cartridge (mapper registers to their
// reset state, save RAM mapped out, or in for a cartridge that maps it at power-up, not
// write-protected; EEPROM lines released). bus_write (0x06) writes a data word to a bus address
// (sim/model/bus_write.h: an odd address is a byte write of the word's low byte, an even one a
// word write, an even one plus 0x01000000 a byte write on the even lane alone):
//   0xA130F1      (or a word write to 0xA130F0, the register in D7-D0) for parallel save RAM:
//                 bit 0 maps the save RAM in (1) or out (0), bit 1 write-protects it (1);
//   0xA130F3..FF  (odd addresses, SSF2 mapper only) window w = (address - 0xA130F1) / 2 shows
//                 the 512 KiB bank given by the low byte of the data word. Window w spans
//                 0x080000 * w .. 0x080000 * (w + 1) - 1; window 0 is always bank 0; at reset
//                 window w shows bank w. Banks beyond the image read 0xFF.
//   0x200000..    the save, while mapped in and not write-protected (parallel RAM), or the
//                 EEPROM board's lines (sim/model/eeprom_board.h).
// Every other bus address is logged and has no effect. A linear cartridge maps its image
// straight from address 0 (at most 4 MiB are visible). Without a cartridge everything reads
// 0xFF.
//
// A lock-on cartridge (Sonic & Knuckles) passes the cartridge on its top through: its own ROM
// (at most 2 MiB) from 0x000000, the top cartridge's first 2 MiB from 0x200000 (0xFF beyond the
// top image, or without one). Bit 0 of 0xA130F1 shows the lock-on's 256 KiB extra ROM at
// 0x300000-0x3FFFFF, mirrored every 256 KiB, and maps the top cartridge's parallel save RAM in
// below it (read as above from 0x200000); init_bus clears the bit.
//
// The save, one of:
//   parallel RAM (battery RAM or FRAM, alike here) of save_size bytes on the odd lane, the even
//     lane or both. Save byte n is written with bus_write(0x200001 + 2n, byte) on the odd lane,
//     bus_write(0x200000 + 2n, byte << 8) on the even lane; on both lanes a word write to
//     0x200000 + 2k carries bytes 2k (high) and 2k + 1 (low). Reads see it as above: DUMP.ROM
//     0x200000 + n gives save byte n whatever the lanes.
//   a serial EEPROM on one of the board families (sim/model/eeprom_board.h), with an I2C chip
//     (sim/model/i2c_eeprom.h). DUMP.ROM shows the bus as it is where the board shows SDA: offset
//     = bus address, the even byte D15-D8, the odd byte D7-D0, every bit 1 but SDA's.
//   none: the register is no register, and 0x200000.. shows the ROM.
// The model keeps the last kCommandLogLimit blocks in its log.
//
// Maintenance (group 0xF0) works on a flash of 41 pages of 1 KiB from 0x08000000: the
// bootloader's first 4 pages (0x08000000..0x08000FFF, a deterministic pattern or a file),
// erased pages up to 0x08003FFF, and the application area 0x08004000..0x0800A3FF (25 banks).
//   0x04 read_serial          answer: the 8-byte serial
//   0x07 set_boot_flag        bytes 3..6 = 00 01 00 00 sets the flag, all zero clears it
//   0x0A update_init          accepted, no effect on the flash
//   0xE0 erase_page(addr)     the page holding addr becomes 0xFF
//   0xE2 read_page_checksum   answer: page_checksum of the page holding addr (0 off the flash)
//   0xE4 write_pages          addr at 3..6, length 1..256 at 7..8, 9..11 zero, data from 12;
//                             each byte written to flash address A is first unscrambled with
//                             serial byte (A mod 8) (XOR) and then programmed the flash way:
//                             stored = old AND new, so a write without an erase shows
//   0xFF reboot_device        boot flag set: the bootloader runs, identity "BOOT_GEN301";
//                             flag clear: the application runs unless bank 0 is blank (all
//                             0xFF), and its identity is the 16 bytes at flash 0x08004200 as
//                             they were when it started.
// Only the bootloader changes the flash: erase_page and write_pages sent while the application
// runs are logged and have no effect, and the flash outside the application area is never
// changed. Answers stay in P-DRIVER.DMP until the next answer replaces them.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cartridge/saves/save_kinds.h"
#include "sim/model/eeprom_board.h"

namespace sim {

// The protocol facts below (file names, block layout, command codes, the flash map) are the
// device's own copy, kept apart from the host's device/device_protocol.h on purpose: the
// simulator stands for the dumper, and a copy shared with the host would let a fault in one side
// pass as agreement. A test checks that the two copies agree.

// File names of the drive's root.
inline constexpr const char kCommandFileName[] = "CMD.CMD";
inline constexpr const char kDumpFileName[] = "DUMP.ROM";
inline constexpr const char kIdentityFileName[] = "P-DRIVER.DMP";

inline constexpr std::size_t kBlockSize = 512;
inline constexpr std::size_t kReadAlignment = 512;
inline constexpr uint64_t kDumpWindowSize = 4u << 20;
inline constexpr uint64_t kIdentityFileSize = 64u << 10;
inline constexpr uint64_t kIdentityOffset = 32768;
inline constexpr std::size_t kIdentityLength = 16;
// CMD.CMD keeps what was written since it was last truncated, up to this size.
inline constexpr uint64_t kCommandFileLimit = 1u << 20;
// Accepted blocks the log keeps: the latest ones. A save written bit by bit to an EEPROM takes
// hundreds of thousands.
inline constexpr std::size_t kCommandLogLimit = 1u << 16;

inline constexpr uint32_t kSaveRamAddress = 0x200000;
inline constexpr uint32_t kSaveEnableRegister = 0xA130F1;
inline constexpr uint32_t kSaveWindowEnd = 0x400000;
inline constexpr uint32_t kBankRegisterFirst = 0xA130F3; // window 1; window w at F1 + 2w
inline constexpr uint32_t kBankSize = 512u << 10;
inline constexpr unsigned kWindowCount = 8;
inline constexpr uint32_t kLockOnTopAddress = 0x200000;   // the top cartridge
inline constexpr uint32_t kLockOnExtraAddress = 0x300000; // the extra ROM, while bit 0 is set
inline constexpr std::size_t kLockOnExtraSize = 256u << 10;
inline constexpr std::size_t kLockOnTopVisible = 2u << 20;
// What the top cartridge's save RAM may collect below the extra ROM: 1 MiB of bus addresses
// from 0x200000, half of them on one lane.
inline constexpr std::size_t kLockOnSaveLimit = 512u << 10;

inline constexpr uint32_t kFlashBase = 0x08000000;
inline constexpr uint32_t kPageSize = 1024;
inline constexpr unsigned kBootloaderPages = 4;
inline constexpr uint32_t kApplicationBase = 0x08004000;
inline constexpr unsigned kApplicationBanks = 25;
inline constexpr uint32_t kApplicationSize = kApplicationBanks * kPageSize; // 25600
inline constexpr uint32_t kFlashEnd = kApplicationBase + kApplicationSize;  // 0x0800A400
inline constexpr uint32_t kApplicationIdentityOffset = 0x200; // in the application area

inline constexpr const char kBootloaderIdentity[] = "BOOT_GEN301";
inline constexpr const char kDefaultApplicationIdentity[] = "GEN_PCB02_FW306";
inline constexpr const char kDefaultLabel[] = "ZU-DUMPER";

enum class Mapper { Auto, Linear, Ssf2 };
enum class BootloaderVariant { Standard, Alternative };
enum class DeviceFile { Command, Dump, Identity };

// Command groups and codes.
inline constexpr uint8_t kGroupBus = 0x13;
inline constexpr uint8_t kGroupMaintenance = 0xF0;
inline constexpr uint8_t kCodeInitBus = 0x01;
inline constexpr uint8_t kCodeBusWrite = 0x06;
inline constexpr uint8_t kCodeReadSerial = 0x04;
inline constexpr uint8_t kCodeSetBootFlag = 0x07;
inline constexpr uint8_t kCodeUpdateInit = 0x0A;
inline constexpr uint8_t kCodeErasePage = 0xE0;
inline constexpr uint8_t kCodeReadPageChecksum = 0xE2;
inline constexpr uint8_t kCodeWritePages = 0xE4;
inline constexpr uint8_t kCodeRebootDevice = 0xFF;

// CRC-16/XMODEM (poly 0x1021, init 0, not reflected); the block checksum covers bytes 0..509.
uint16_t crc16_xmodem(const uint8_t *data, std::size_t length);

// The dumper's page checksum: the 16-bit sum (mod 65536) of the page's 1024 bytes taken as
// 512 little-endian 16-bit words.
uint16_t page_checksum(const uint8_t *page);

// The 4 KiB of a bootloader variant (pages 0..3 from 0x08000000). Standard: a fixed
// pseudo-random stream; Alternative: the same XOR 0xA5, which gives other page checksums, like a
// dumper whose bootloader our firmware package does not know.
std::vector<uint8_t> bootloader_image(BootloaderVariant variant);

// The initial application area (25600 bytes): a fixed pseudo-random stream, except the
// 16 bytes at 0x200, which hold `identity` zero-padded (at most 16 characters).
std::vector<uint8_t> synthetic_application_image(const std::string &identity);

struct Faults {
    // The drive is unplugged once this many reads (of any of the three files) were served, or
    // this many command blocks were accepted: the three files vanish (lookup and open fail with
    // ENOENT, reads on handles still open fail with EIO), and the mount stays.
    std::optional<uint64_t> unplug_after_reads;
    std::optional<uint64_t> unplug_after_commands;
    // Reads fail with EIO once this many reads were served (the device stays present).
    std::optional<uint64_t> fail_reads_after;
    // Every read of DUMP.ROM fails with EIO.
    bool fail_dump_reads = false;
    // write_pages to this application bank (0..24) is ignored.
    std::optional<unsigned> stuck_bank;
    // Reads of the cartridge image's bytes first..last (image offsets, wherever the mapper shows
    // them) come back with bits flipped, differently on each of 255 reads in a row, as through
    // worn contacts: on every read that touches them, or only on the first `unstable_reads`.
    struct ByteSpan {
        uint64_t first = 0;
        uint64_t last = 0;
    };
    std::optional<ByteSpan> unstable_rom;
    std::optional<uint64_t> unstable_reads;
    // Bus writes into the save (parallel RAM, or an EEPROM's write cycles) are taken as usual,
    // and the EEPROM acknowledges them, but the save keeps its bytes: a drive that only pretends.
    bool drop_save_writes = false;
    // Slow answers: a delay before every read and every accepted command block.
    std::chrono::milliseconds read_delay{0};
    std::chrono::milliseconds command_delay{0};
};

struct ModelConfig {
    // The cartridge image; empty = no cartridge (everything reads 0xFF).
    std::vector<uint8_t> rom;
    // Auto: linear up to 4 MiB, SSF2 above.
    Mapper mapper = Mapper::Auto;
    // The save: parallel RAM (sram or fram) of save_size bytes (0 = none) on save_lane, a serial
    // EEPROM (save_size 0 or its chip's size) on eeprom_board, or none. Contents: shorter ones are
    // filled up with 0xFF; empty ones give a deterministic pattern, byte n = (n * 5 + 3) & 0xFF.
    saves::SaveKind save_kind = saves::SaveKind::sram;
    std::size_t save_size = 0;
    std::vector<uint8_t> save;
    saves::SaveLane save_lane = saves::SaveLane::odd;
    saves::EepromBoard eeprom_board = saves::EepromBoard::sega;
    saves::EepromChip eeprom_chip = saves::EepromChip::x24c01;
    // Bus writes an EEPROM stays busy after a write cycle starts: its few milliseconds at the
    // dumper's pace of about one command a millisecond.
    unsigned eeprom_busy_writes = 10;
    // Sonic & Knuckles lock-on, when lock_on_rom (the 256 KiB extra ROM) is not empty: `rom` is
    // the lock-on cartridge's ROM, `top_cart` the cartridge on its top (empty: none), whose save
    // the save settings describe.
    std::vector<uint8_t> lock_on_rom;
    std::vector<uint8_t> top_cart;
    // The save RAM is mapped in at power-up and reset, as on boards of more than 2 MiB whose
    // save RAM then hides the ROM from 0x200000 until a write of 0 to 0xA130F1.
    bool save_mapped_at_power_up = false;
    // The application identity placed in the synthetic application image (at most 16 chars).
    std::string identity = kDefaultApplicationIdentity;
    std::array<uint8_t, 8> serial{0x31, 0x07, 0x5C, 0x22, 0x90, 0x4E, 0xA7, 0x18};
    // Volume label: 1..11 characters of A-Z a-z 0-9 _ -; the FUSE server mounts with it as
    // fsname, so it is the mount source.
    std::string label = kDefaultLabel;
    BootloaderVariant bootloader = BootloaderVariant::Standard;
    // When not empty (at most 16 KiB): the bootloader region from 0x08000000, instead of
    // bootloader_image(bootloader); the rest of the region is erased.
    std::vector<uint8_t> bootloader_file;
    // Start with the boot flag set, that is in the bootloader.
    bool boot_flag = false;
    Faults faults;
};

// Throws std::invalid_argument for a configuration the model cannot take.
void validate(const ModelConfig &config);

// One accepted command block, decoded. `address` is bytes 3..6 (bus address, flash address or
// flag word), `length` bytes 7..8 (bus_write count, write_pages length), `data` bytes 9..10
// (bus_write data word), all little-endian.
struct LoggedCommand {
    uint8_t group = 0;
    uint8_t code = 0;
    uint32_t address = 0;
    uint16_t length = 0;
    uint16_t data = 0;
    std::array<uint8_t, kBlockSize> raw{};
};

enum class RejectReason {
    BadMarker,      // byte 0 is not 0x5A
    BadChecksum,    // bytes 510, 511 do not hold the CRC of bytes 0..509
    ShortBlock,     // fewer than 512 bytes before the file was closed, truncated or rewritten
    UnknownCommand, // group and code name no command
    BadParameters,  // a parameter out of range, or a byte the command does not define is not 0
};

const char *reject_reason_name(RejectReason reason);

struct RejectedBlock {
    RejectReason reason;
    std::vector<uint8_t> raw; // 512 bytes, fewer for ShortBlock
};

// The result of a file access: bytes moved (>= 0) or a negative errno.
using IoResult = long;

class DeviceModel {
  public:
    // Validates the configuration (std::invalid_argument).
    explicit DeviceModel(const ModelConfig &config);

    // --- the drive, as the FUSE server sees it --------------------------------------------
    bool present() const { return !unplugged_; }
    const std::string &label() const { return label_; }
    uint64_t file_size(DeviceFile file) const;
    IoResult read(DeviceFile file, uint64_t offset, uint8_t *buffer, std::size_t length);
    // Writes to CMD.CMD at `offset`; complete blocks are executed as they arrive.
    IoResult write_command_file(uint64_t offset, const uint8_t *data, std::size_t length);
    // CMD.CMD opened with truncation, or truncated to 0; an incomplete block is refused.
    void truncate_command_file();
    // The writer closed CMD.CMD; an incomplete block is refused.
    void close_command_file();

    // --- what tests read back --------------------------------------------------------------
    const std::vector<LoggedCommand> &commands() const { return commands_; }
    const std::vector<RejectedBlock> &rejected() const { return rejected_; }
    void clear_logs();
    uint64_t reads_served() const { return reads_served_; }
    // The bytes of the cartridge that reads of DUMP.ROM have delivered.
    uint64_t dump_bytes_served() const { return dump_bytes_served_; }

    // The identity P-DRIVER.DMP shows now (16 bytes, zero-padded).
    std::array<uint8_t, kIdentityLength> identity() const;
    std::string identity_text() const;
    bool in_bootloader() const { return in_bootloader_; }
    // True once after every reboot command: the drive restarts, which the FUSE server's owner
    // may show as the drive going away and coming back.
    bool take_restart() { return std::exchange(restart_pending_, false); }
    bool boot_flag() const { return boot_flag_; }
    const std::array<uint8_t, 8> &serial() const { return serial_; }

    // The whole flash from kFlashBase to kFlashEnd.
    const std::vector<uint8_t> &flash() const { return flash_; }
    std::vector<uint8_t> &flash() { return flash_; }
    // Checksum of the page holding `address`, 0 off the flash (what read_page_checksum answers).
    uint16_t flash_page_checksum(uint32_t address) const;

    // The save's bytes, parallel RAM or EEPROM.
    std::vector<uint8_t> &save_ram() { return save_; }
    const std::vector<uint8_t> &save_ram() const { return save_; }
    bool save_mapped() const { return save_mapped_; }
    bool save_write_protected() const { return save_write_protected_; }
    bool lock_on() const { return !lock_on_rom_.empty(); }
    // The lock-on's extra ROM shows at 0x300000 (bit 0 of 0xA130F1).
    bool lock_on_extra_shown() const { return lock_on_extra_shown_; }
    // Blocks accepted since the start, also those the log no longer keeps.
    uint64_t commands_taken() const { return commands_accepted_; }
    // Bank shown in window w (0..7).
    unsigned window_bank(unsigned window) const { return banks_[window]; }
    Mapper mapper() const { return mapper_; }

    Faults &faults() { return faults_; }
    // Unplugs or plugs the drive back in by hand.
    void set_present(bool present) { unplugged_ = !present; }
    // Used for the slow-answer delays; tests replace it to see the delays without waiting.
    void set_sleeper(std::function<void(std::chrono::milliseconds)> sleeper);

  private:
    void execute_block(const uint8_t *block);
    void reject(RejectReason reason, const uint8_t *data, std::size_t length);
    void execute_bus(const LoggedCommand &command);
    void execute_maintenance(const LoggedCommand &command, const uint8_t *block);
    void write_flash(uint32_t address, const uint8_t *data, std::size_t length);
    void reboot();
    void reset_cartridge();
    bool parallel_save() const;
    void write_parallel_save(const BusWrite &write);
    void set_answer(const uint8_t *data, std::size_t length);
    // The image offset that the bus address shows, when the ROM (not the save RAM) is there.
    std::optional<uint64_t> rom_source(uint32_t address) const;
    uint8_t cartridge_byte(uint32_t address) const;
    uint8_t lock_on_byte(uint32_t address) const;
    void fill_dump(uint64_t offset, uint8_t *buffer, std::size_t length);
    void fill_identity_file(uint64_t offset, uint8_t *buffer, std::size_t length) const;
    void count_command();
    void pause(std::chrono::milliseconds delay);

    std::string label_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> lock_on_rom_;
    std::vector<uint8_t> top_cart_; // its first 2 MiB
    Mapper mapper_;
    saves::SaveKind save_kind_;
    saves::SaveLane save_lane_;
    std::vector<uint8_t> save_;
    std::optional<EepromBoardModel> eeprom_;
    std::array<uint8_t, 8> serial_;
    std::vector<uint8_t> flash_;
    std::array<unsigned, kWindowCount> banks_{};
    bool save_mapped_ = false;
    bool save_write_protected_ = false;
    bool save_mapped_at_power_up_ = false;
    bool lock_on_extra_shown_ = false;
    bool boot_flag_ = false;
    bool in_bootloader_ = false;
    bool restart_pending_ = false;
    std::array<uint8_t, kIdentityLength> running_identity_{};
    std::array<uint8_t, kBlockSize> answer_{};

    std::vector<uint8_t> command_file_;
    std::vector<uint8_t> pending_; // bytes of a block not yet complete
    uint64_t pending_offset_ = 0;  // file offset where pending_ begins

    std::vector<LoggedCommand> commands_;
    std::vector<RejectedBlock> rejected_;
    uint64_t reads_served_ = 0;
    uint64_t dump_bytes_served_ = 0;
    uint64_t commands_accepted_ = 0;
    uint64_t unstable_reads_served_ = 0; // reads that touched faults_.unstable_rom
    bool unplugged_ = false;
    Faults faults_;
    std::function<void(std::chrono::milliseconds)> sleeper_;
};

} // namespace sim
