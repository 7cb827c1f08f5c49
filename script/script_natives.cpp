#include "script_natives.h"

#include "script_session.h"
#include "script_worker.h"

#include "device_link.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int max_write_pairs = 10;

bool is_integer(HSQUIRRELVM v, SQInteger idx) {
    return sq_gettype(v, idx) == OT_INTEGER;
}

SQInteger get_integer(HSQUIRRELVM v, SQInteger idx) {
    SQInteger value = 0;
    sq_getinteger(v, idx, &value);
    return value;
}

// The user's cancel ends the script at its next native call. The error is raised again on every
// later call, so a script that catches it cannot go on driving the cartridge.
bool stop_for_cancel(ScriptSession &session) {
    if (!session.canceled && !session.worker.cancel_requested())
        return false;
    session.canceled = true;
    return true;
}

} // namespace

SQInteger cpu_read(HSQUIRRELVM v) {
    ScriptSession *session = session_of(v);
    if (!session)
        return sq_throwerror(v, "cpu_read can not be called from a coroutine");
    if (stop_for_cancel(*session))
        return sq_throwerror(v, "Dump canceled.");

    if (sq_gettop(v) < 4)
        return sq_throwerror(v, "argument number error");
    if (!is_integer(v, 3))
        return sq_throwerror(v, "argument type error");
    const SQInteger address = get_integer(v, 3);
    if (!is_integer(v, 4))
        return sq_throwerror(v, "argument type error");
    const SQInteger length = get_integer(v, 4);
    SQUserPointer handle = nullptr;
    if (sq_gettype(v, 2) != OT_USERPOINTER || SQ_FAILED(sq_getuserpointer(v, 2, &handle)) ||
        handle != static_cast<SQUserPointer>(&session->worker))
        return sq_throwerror(v, "1st argument must be d (userpointer)");

    ScriptWorker &worker = session->worker;
    const int64_t position = worker.fill_position();
    if (length < 0)
        return sq_throwerror(v, "cpu_read length must not be negative");
    if (position + length > worker.dump_buffer_size())
        return sq_throwerror(v, "cpu_read would read past the end of the dump buffer");

    int32_t delivered =
        worker.read_from_cartridge(static_cast<int32_t>(address), worker.dump_buffer() + position,
                                   static_cast<uint32_t>(length));
    // The device link never reports more than was asked for; the clamp keeps the buffer safe
    // even if it did.
    delivered = std::clamp<int32_t>(delivered, 0, length);
    // A short read is no error for the script, which goes on; the dump fails when the script
    // is done. The first one is named, since what follows usually fails for the same reason.
    if (delivered < length && !session->readFailed) {
        session->readFailed = true;
        const QString at = QString::number(static_cast<uint32_t>(address), 16).toUpper();
        worker.report_log(QCoreApplication::translate(
                              "ScriptHost", "cpu_read: the dumper delivered %1 of %2 bytes at 0x%3")
                              .arg(delivered)
                              .arg(length)
                              .arg(at));
    }

    worker.set_fill_position(static_cast<int>(position + delivered));
    worker.report_progress(worker.fill_position(), worker.dump_buffer_size());
    return 0;
}

SQInteger cpu_write(HSQUIRRELVM v) {
    ScriptSession *session = session_of(v);
    if (!session)
        return sq_throwerror(v, "cpu_write can not be called from a coroutine");
    if (stop_for_cancel(*session))
        return sq_throwerror(v, "Dump canceled.");

    const SQInteger top = sq_gettop(v);
    if (top < 4)
        return sq_throwerror(v, "argument number error");

    int32_t addresses[max_write_pairs] = {};
    int32_t values[max_write_pairs] = {};
    int32_t count = 0;
    for (SQInteger p = 3; p < top; p += 2) {
        if (!is_integer(v, p))
            return sq_throwerror(v, "argument type error");
        addresses[count] = get_integer(v, p);
        if (!is_integer(v, p + 1))
            return sq_throwerror(v, "argument type error");
        values[count] = get_integer(v, p + 1);
        if (++count == max_write_pairs)
            break;
    }

    const int32_t written =
        device_link.bus_write ? device_link.bus_write(addresses, values, count) : 0;
    if (written == 0)
        return sq_throwerror(v, "cpu_write: the dumper did not take the bus write");
    return 0;
}
