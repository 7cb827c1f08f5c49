#include "script_host.h"

#include "script_natives.h"
#include "script_session.h"
#include "script_worker.h"

#include "acorn.h"
#include "acorn_std.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr SQInteger initial_stack_size = 1024;
constexpr int print_buffer_size = 1024;

QString tr(const char *text) {
    return QCoreApplication::translate("ScriptHost", text);
}

// The interpreter's print and error function: one console line per printed piece.
void script_print(HSQUIRRELVM v, const SQChar *format, ...) __attribute__((format(printf, 2, 3)));
void script_print(HSQUIRRELVM v, const SQChar *format, ...) {
    ScriptSession *session = session_of(v);
    if (!session || session->canceled)
        return;
    char text[print_buffer_size] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    session->worker.report_log(QString::fromUtf8(text));
}

void register_native(HSQUIRRELVM v, const SQChar *name, SQFUNCTION function) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, function, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

// A new interpreter that prints to the session's worker, with the root table left on the stack.
HSQUIRRELVM create_vm(ScriptSession &session) {
    HSQUIRRELVM v = sq_open(initial_stack_size);
    sq_setforeignptr(v, &session);
    sq_setprintfunc(v, script_print, script_print);
    sq_pushroottable(v);
    sqstd_seterrorhandlers(v);
    sqstd_register_iolib(v);
    return v;
}

// Calls the root table's function `name` with the worker handle and `arguments`. Fails without
// a message of its own when there is no such function.
bool call_entry(HSQUIRRELVM v, const SQChar *name, ScriptWorker &worker,
                std::initializer_list<SQInteger> arguments) {
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_get(v, -2))) {
        sq_settop(v, top);
        return false;
    }
    sq_pushroottable(v);
    sq_pushuserpointer(v, static_cast<SQUserPointer>(&worker));
    for (SQInteger argument : arguments)
        sq_pushinteger(v, argument);
    const SQRESULT result =
        sq_call(v, 2 + static_cast<SQInteger>(arguments.size()), SQFalse, SQTrue);
    sq_settop(v, top);
    return SQ_SUCCEEDED(result);
}

bool execute_dump(HSQUIRRELVM v, ScriptSession &session) {
    ScriptWorker &worker = session.worker;
    const QByteArray path = worker.dump_script_path().toLocal8Bit();
    if (SQ_FAILED(sqstd_dofile(v, path.constData(), SQFalse, SQTrue))) {
        worker.report_log(session.canceled ? tr("Dump canceled.") : tr("dump core script error\n"));
        return false;
    }

    const bool rom = worker.dump_operation() == ScriptWorker::op_read_rom;
    const int size = rom ? worker.dump_rom_size() : worker.dump_sav_size();
    worker.report_log(rom ? tr("Start dump rom...") : tr("Start dump save..."));
    const bool ok = call_entry(v, rom ? "cpu_dump" : "save_dump", worker, {size, size});
    // A cancel that came after the script's last native call still ends the dump: the user
    // asked for no file.
    if (session.canceled || worker.cancel_requested()) {
        session.canceled = true;
        worker.report_log(tr("Dump canceled."));
        return false;
    }
    worker.report_log(rom ? tr("Dump rom finish.") : tr("Dump save finish."));
    if (session.readFailed) {
        worker.report_log(tr("Read ROM error."));
        return false;
    }
    return ok;
}

} // namespace

bool run_script(ScriptWorker &worker) {
    const int operation = worker.dump_operation();
    if (operation != ScriptWorker::op_read_rom && operation != ScriptWorker::op_read_ram) {
        worker.report_log(tr("Unknow operate!"));
        return false;
    }

    ScriptSession session{worker};
    HSQUIRRELVM v = create_vm(session);
    register_native(v, "cpu_read", cpu_read);
    register_native(v, "cpu_write", cpu_write);
    const bool ok = execute_dump(v, session);
    sq_pop(v, 1);
    sq_close(v);
    return ok;
}
