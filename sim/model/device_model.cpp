// The drive side of the model: the three files, the command mailbox, the logs and the faults.
#include "sim/model/device_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "sim/model/block_check.h"

namespace sim {
namespace {

// The maximum label length, checked in validate() together with label_char.
constexpr std::size_t kMaxLabel = 11; // a FAT volume label
// Bytes from flash start up to the application base belong to the bootloader; the application
// image is copied at this offset.
constexpr std::size_t kBootloaderRegion = kApplicationBase - kFlashBase;

// Only letters, digits, underscore and hyphen; no spaces.
bool label_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

Mapper resolve(Mapper mapper, std::size_t rom_size) {
    if (mapper != Mapper::Auto)
        return mapper;
    // Auto picks SSF2 banking only when the image does not fit in the dump window.
    return rom_size > kDumpWindowSize ? Mapper::Ssf2 : Mapper::Linear;
}

std::size_t save_bytes(const ModelConfig &config) {
    // An EEPROM's size comes from its chip; other kinds use the configured size, which validate()
    // keeps at 0 for none.
    if (config.save_kind == saves::SaveKind::eeprom)
        return saves::chip_facts(config.eeprom_chip).bytes;
    return config.save_size;
}

std::vector<uint8_t> initial_save(const ModelConfig &config) {
    std::vector<uint8_t> save(save_bytes(config), 0xFF);
    if (config.save.empty()) {
        // Without given contents, a pattern is used: bytes 3, 8, 13, … and n = 51 gives 258 & 0xFF
        // = 2. Given contents that are shorter fill only the start, and the rest stays 0xFF.
        for (std::size_t n = 0; n < save.size(); ++n)
            save[n] = uint8_t((n * 5 + 3) & 0xFF);
    } else {
        std::copy(config.save.begin(), config.save.end(), save.begin());
    }
    return save;
}

std::vector<uint8_t> initial_flash(const ModelConfig &config) {
    // Flash starts erased to 0xFF; the bootloader goes at the start and the synthetic application
    // at kBootloaderRegion.
    std::vector<uint8_t> flash(kFlashEnd - kFlashBase, 0xFF);
    const std::vector<uint8_t> boot = config.bootloader_file.empty()
                                          ? bootloader_image(config.bootloader)
                                          : config.bootloader_file;
    std::copy(boot.begin(), boot.end(), flash.begin());
    const std::vector<uint8_t> app = synthetic_application_image(config.identity);
    std::copy(app.begin(), app.end(), flash.begin() + kBootloaderRegion);
    return flash;
}

void validate_lock_on(const ModelConfig &config) {
    // A lock-on is configured exactly when its extra ROM is given, and a top cartridge alone is
    // refused.
    if (config.lock_on_rom.empty()) {
        if (!config.top_cart.empty())
            throw std::invalid_argument("a top cartridge needs the lock-on's extra ROM");
        return;
    }
    if (config.lock_on_rom.size() != kLockOnExtraSize)
        throw std::invalid_argument("the lock-on's extra ROM has 256 KiB (262144 bytes), not " +
                                    std::to_string(config.lock_on_rom.size()));
    if (config.rom.size() > kLockOnTopAddress)
        throw std::invalid_argument("the lock-on cartridge's own ROM holds at most 2 MiB");
    if (config.mapper == Mapper::Ssf2)
        throw std::invalid_argument("a lock-on cartridge has no SSF2 mapper");
    if (config.save_kind == saves::SaveKind::eeprom)
        throw std::invalid_argument("the lock-on shows a top cartridge's parallel save RAM, not "
                                    "an EEPROM");
    if (config.save_size > 0 && config.top_cart.empty())
        throw std::invalid_argument("the lock-on cartridge has no save of its own: the save is "
                                    "the top cartridge's");
    if (config.save_size > kLockOnSaveLimit)
        throw std::invalid_argument("below the lock-on's extra ROM the save RAM holds at most "
                                    "512 KiB");
}

} // namespace

// Checks run in order and the first failure throws std::invalid_argument with its message, so the
// constructor then creates no model.
void validate(const ModelConfig &config) {
    if (config.label.empty() || config.label.size() > kMaxLabel ||
        !std::all_of(config.label.begin(), config.label.end(), label_char))
        throw std::invalid_argument("the label must be 1 to 11 characters of A-Z a-z 0-9 _ -");
    if (config.identity.size() > kIdentityLength)
        throw std::invalid_argument("the identity has at most 16 characters");
    if (config.save_kind == saves::SaveKind::eeprom && config.save_size != 0 &&
        config.save_size != save_bytes(config))
        throw std::invalid_argument(std::string("an EEPROM save has the size of its chip, ") +
                                    std::to_string(save_bytes(config)) + " bytes for the " +
                                    saves::chip_facts(config.eeprom_chip).name);
    if (config.save_kind == saves::SaveKind::none && config.save_size != 0)
        throw std::invalid_argument("a cartridge without a save has no save size");
    if (config.save.size() > save_bytes(config))
        throw std::invalid_argument("the save contents are larger than the save size");
    // The save size may not exceed kSaveRamAddress bytes, and may not exceed half of that when it
    // sits on one byte lane.
    if (config.save_size > kSaveRamAddress)
        throw std::invalid_argument("the save RAM holds at most 2 MiB");
    if (config.save_lane != saves::SaveLane::both && config.save_size > kSaveRamAddress / 2)
        throw std::invalid_argument("save RAM on one byte lane holds at most 1 MiB");
    if (config.bootloader_file.size() > kBootloaderRegion)
        throw std::invalid_argument("the bootloader file is larger than 16 KiB");
    if (config.faults.stuck_bank && *config.faults.stuck_bank >= kApplicationBanks)
        throw std::invalid_argument("the stuck bank must be 0 to 24");
    if (config.faults.unstable_rom &&
        config.faults.unstable_rom->first > config.faults.unstable_rom->last)
        throw std::invalid_argument("the unstable ROM bytes must run from first to last");
    if (config.faults.unstable_reads && !config.faults.unstable_rom)
        throw std::invalid_argument("a count of unstable reads needs unstable ROM bytes");
    // 8-bit bank registers reach 256 banks of 512 KiB.
    if (config.rom.size() > std::size_t(256) * kBankSize)
        throw std::invalid_argument("the cartridge image is larger than 128 MiB");
    validate_lock_on(config);
}

// The initializers copy from config before validate() runs. top_cart_ keeps at most
// kLockOnTopVisible bytes. The default sleeper really sleeps, and set_sleeper replaces it.
DeviceModel::DeviceModel(const ModelConfig &config)
    : label_(config.label), rom_(config.rom), lock_on_rom_(config.lock_on_rom),
      top_cart_(config.top_cart.begin(),
                config.top_cart.begin() +
                    long(std::min(config.top_cart.size(), kLockOnTopVisible))),
      mapper_(resolve(config.mapper, config.rom.size())), save_kind_(config.save_kind),
      save_lane_(config.save_lane), save_(), serial_(config.serial),
      save_mapped_at_power_up_(config.save_mapped_at_power_up), boot_flag_(config.boot_flag),
      faults_(config.faults),
      sleeper_([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {
    validate(config);
    // Filled only after validate(), which guarantees that config.save fits the buffer initial_save
    // copies it into.
    save_ = initial_save(config);
    if (save_kind_ == saves::SaveKind::eeprom)
        eeprom_.emplace(config.eeprom_board, config.eeprom_chip, config.eeprom_busy_writes);
    flash_ = initial_flash(config);
    // Ends in the state a fresh power-up gives.
    reboot();
}

void DeviceModel::set_sleeper(std::function<void(std::chrono::milliseconds)> sleeper) {
    sleeper_ = std::move(sleeper);
}

void DeviceModel::pause(std::chrono::milliseconds delay) {
    // Zero or negative delays do not call the sleeper at all.
    if (delay.count() > 0)
        sleeper_(delay);
}

uint64_t DeviceModel::file_size(DeviceFile file) const {
    switch (file) {
    // The command file grows with what is written; the other two have fixed sizes.
    case DeviceFile::Command:
        return command_file_.size();
    case DeviceFile::Dump:
        return kDumpWindowSize;
    case DeviceFile::Identity:
        return kIdentityFileSize;
    }
    return 0;
}

void DeviceModel::fill_identity_file(uint64_t offset, uint8_t *buffer, std::size_t length) const {
    // Zeros first, then answer_ from offset 0 and the identity at kIdentityOffset; where they
    // overlap, answer_ wins.
    std::fill_n(buffer, length, 0);
    const auto id = identity();
    for (std::size_t i = 0; i < length; ++i) {
        const uint64_t at = offset + i;
        if (at < answer_.size())
            buffer[i] = answer_[at];
        else if (at >= kIdentityOffset && at < kIdentityOffset + kIdentityLength)
            buffer[i] = id[at - kIdentityOffset];
    }
}

// Checks run in this order: unplugged, alignment, delay, then the failure faults. A read refused
// by any of them is not counted in reads_served_.
IoResult DeviceModel::read(DeviceFile file, uint64_t offset, uint8_t *buffer, std::size_t length) {
    if (unplugged_)
        return -EIO;
    // The host reads with the cache bypassed; the device serves whole sectors only.
    if (offset % kReadAlignment != 0 || length % kReadAlignment != 0)
        return -EINVAL;
    pause(faults_.read_delay);
    // Once the count is reached, every later read fails, since refused reads leave the count
    // unchanged.
    if (faults_.fail_reads_after && reads_served_ >= *faults_.fail_reads_after)
        return -EIO;
    if (file == DeviceFile::Dump && faults_.fail_dump_reads)
        return -EIO;

    const uint64_t size = file_size(file);
    // A read past the end copies nothing. With a 600-byte command file, offset 512 and length 512,
    // count is 88, and the rest of the buffer is left as it was.
    const std::size_t count =
        offset >= size ? 0 : std::size_t(std::min<uint64_t>(length, size - offset));
    switch (file) {
    case DeviceFile::Command:
        std::memcpy(buffer, command_file_.data() + offset, count);
        break;
    case DeviceFile::Dump:
        fill_dump(offset, buffer, count);
        dump_bytes_served_ += count;
        break;
    case DeviceFile::Identity:
        fill_identity_file(offset, buffer, count);
        break;
    }
    ++reads_served_;
    // The read that reaches the count still succeeds; only later calls see EIO.
    if (faults_.unplug_after_reads && reads_served_ >= *faults_.unplug_after_reads)
        unplugged_ = true;
    return IoResult(count);
}

IoResult DeviceModel::write_command_file(uint64_t offset, const uint8_t *data, std::size_t length) {
    if (unplugged_)
        return -EIO;
    // Written as length > limit - offset so that offset + length cannot overflow.
    if (offset > kCommandFileLimit || length > kCommandFileLimit - offset)
        return -EFBIG;

    // The bytes are kept, so reading the command file returns what was written.
    if (command_file_.size() < offset + length)
        command_file_.resize(offset + length);
    std::memcpy(command_file_.data() + offset, data, length);

    // Blocks are cut from the stream of consecutive writes; a jump elsewhere ends a partial one.
    if (!pending_.empty() && offset != pending_offset_ + pending_.size()) {
        // A partial block is logged as short, with only the bytes it received.
        reject(RejectReason::ShortBlock, pending_.data(), pending_.size());
        pending_.clear();
    }
    if (pending_.empty())
        pending_offset_ = offset;
    pending_.insert(pending_.end(), data, data + length);

    // Whole 512-byte blocks run in order: 100 pending plus a 1000-byte write makes 1100, so two
    // blocks run, 76 bytes wait, and pending_offset_ moves on by 1024.
    std::size_t done = 0;
    // Stops as soon as a block unplugs the drive.
    while (pending_.size() - done >= kBlockSize && !unplugged_) {
        execute_block(pending_.data() + done);
        done += kBlockSize;
    }
    if (unplugged_) {
        // The drive went away in the middle of this write: what was not taken is lost.
        const bool lost = pending_.size() > done;
        pending_.clear();
        if (lost)
            return -EIO;
        return IoResult(length);
    }
    pending_.erase(pending_.begin(), pending_.begin() + done);
    pending_offset_ += done;
    return IoResult(length);
}

void DeviceModel::close_command_file() {
    // Bytes short of a whole block when the file is closed are logged as a short block.
    if (!pending_.empty())
        reject(RejectReason::ShortBlock, pending_.data(), pending_.size());
    pending_.clear();
}

void DeviceModel::truncate_command_file() {
    close_command_file();
    command_file_.clear();
}

void DeviceModel::reject(RejectReason reason, const uint8_t *data, std::size_t length) {
    // Keeps its own copy of the refused bytes.
    rejected_.push_back(RejectedBlock{reason, std::vector<uint8_t>(data, data + length)});
}

void DeviceModel::execute_block(const uint8_t *block) {
    const BlockCheck check = check_block(block);
    if (check.fault) {
        // A refused block costs no delay, stays out of commands_ and does not count towards
        // unplug_after_commands.
        reject(*check.fault, block, kBlockSize);
        return;
    }
    pause(faults_.command_delay);
    // At the limit the oldest half is dropped, which bounds the log's size.
    if (commands_.size() >= kCommandLogLimit)
        commands_.erase(commands_.begin(), commands_.begin() + kCommandLogLimit / 2);
    commands_.push_back(check.command);
    if (check.command.group == kGroupBus)
        execute_bus(check.command);
    else
        execute_maintenance(check.command, block);
    ++commands_accepted_;
    if (faults_.unplug_after_commands && commands_accepted_ >= *faults_.unplug_after_commands)
        unplugged_ = true;
}

// Only the two logs are emptied; counters, pending bytes and the command file stay.
void DeviceModel::clear_logs() {
    commands_.clear();
    rejected_.clear();
}

} // namespace sim
