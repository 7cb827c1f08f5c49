#include "script_natives.h"

#include "cartridge_bus.h"
#include "script_run.h"
#include "script_session.h"

#include "operation_reporter.h"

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
    if (!session.canceled && !session.out.cancel_requested())
        return false;
    session.canceled = true;
    return true;
}

} // namespace

SQUserPointer worker_handle(ScriptSession &session) {
    return static_cast<SQUserPointer>(&session);
}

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
        handle != worker_handle(*session))
        return sq_throwerror(v, "1st argument must be d (userpointer)");

    const ScriptRun &run = session->run;
    const int64_t position = session->filled;
    if (length < 0)
        return sq_throwerror(v, "cpu_read length must not be negative");
    if (position + length > run.size)
        return sq_throwerror(v, "cpu_read would read past the end of the dump buffer");

    int32_t delivered = session->bus.read(static_cast<int32_t>(address), run.buffer + position,
                                          static_cast<uint32_t>(length));
    // The bus never reports more than was asked for; the clamp keeps the buffer safe even if it
    // did.
    delivered = std::clamp<int32_t>(delivered, 0, length);
    // A short read is no error for the script, which goes on; the dump fails when the script
    // is done. The first one is named, since what follows usually fails for the same reason.
    if (delivered < length && !session->readFellShort) {
        session->readFellShort = true;
        const QString at = QString::number(static_cast<uint32_t>(address), 16).toUpper();
        session->out.report_line(
            QCoreApplication::translate("ScriptHost",
                                        "cpu_read: the dumper delivered %1 of %2 bytes at 0x%3")
                .arg(delivered)
                .arg(length)
                .arg(at));
    }

    session->filled = static_cast<int>(position + delivered);
    session->out.report_progress(session->filled, run.size);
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

    if (!session->bus.write(addresses, values, count))
        return sq_throwerror(v, "cpu_write: the dumper did not take the bus write");
    return 0;
}
