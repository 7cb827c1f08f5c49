// The cartridge worker as the script host sees it: what to run, where the bytes go, and where
// console lines and progress are reported. The host knows nothing else of the worker.
#pragma once

#include <QString>

#include <cstdint>

class ScriptWorker {
  public:
    // Operation codes the host accepts.
    static constexpr int op_read_rom = 0;
    static constexpr int op_read_ram = 2;

    virtual int dump_operation() const = 0;
    virtual QString dump_script_path() const = 0;
    virtual int dump_rom_size() const = 0;
    virtual int dump_sav_size() const = 0;

    // The dump buffer of dump_buffer_size() bytes and its fill position.
    virtual uint8_t *dump_buffer() = 0;
    virtual int dump_buffer_size() const = 0;
    virtual int fill_position() const = 0;
    virtual void set_fill_position(int position) = 0;

    // Raised by the user's Cancel from another thread while the script runs.
    virtual bool cancel_requested() const = 0;

    virtual void report_log(const QString &text) = 0;
    virtual void report_progress(int ile, int max) = 0;

    // How a cpu_read reaches the cartridge: `length` bytes at cartridge `address` into `into`;
    // returns the bytes delivered, at most `length`. Straight through the device link unless a
    // worker knows that it wants only some of them.
    virtual int32_t read_from_cartridge(int32_t address, uint8_t *into, uint32_t length);

  protected:
    ~ScriptWorker() = default;
};
