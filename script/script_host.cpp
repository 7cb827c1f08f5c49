/*
 * Runs a mapper script for a ROM or save dump. run_script keeps the run, bus and reporter in a
 * session, makes an interpreter whose foreign pointer is that session, and registers cpu_read and
 * cpu_write before anything runs. execute_dump then loads the script file and calls its entry
 * function; cancel and short reads are recorded in the session by the natives and the print
 * function, and copied into the outcome once the interpreter is closed.
 */
#include "script_host.h"

#include "script_natives.h"
#include "script_session.h"

#include "operation_reporter.h"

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
    // After a cancel, further script output is dropped.
    if (!session || session->canceled)
        return;
    char text[print_buffer_size] = {};
    va_list arguments;
    va_start(arguments, format);
    // Output longer than 1023 bytes is cut at the buffer's end.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    session->out.report_line(QString::fromUtf8(text));
}

void register_native(HSQUIRRELVM v, const SQChar *name, SQFUNCTION function) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, function, 0);
    // The stack holds root, name and closure; the new slot goes into the root table at -3, which
    // pops name and closure and leaves root for the pop below.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

// A new interpreter that prints to the session's reporter, with the root table left on the
// stack.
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
bool call_entry(HSQUIRRELVM v, const QByteArray &name, ScriptSession &session,
                std::initializer_list<SQInteger> arguments) {
    // The stack height is kept so each path, success or not, leaves the stack as it found it.
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name.constData(), name.size());
    if (SQ_FAILED(sq_get(v, -2))) {
        sq_settop(v, top);
        return false;
    }
    sq_pushroottable(v);
    sq_pushuserpointer(v, worker_handle(session));
    for (SQInteger argument : arguments)
        sq_pushinteger(v, argument);
    // The root table is passed as "this" and the worker handle first, so the count is 2 plus the
    // integers; the dump calls the entry as entry(handle, size, size).
    const SQRESULT result =
        sq_call(v, 2 + static_cast<SQInteger>(arguments.size()), SQFalse, SQTrue);
    sq_settop(v, top);
    return SQ_SUCCEEDED(result);
}

bool execute_dump(HSQUIRRELVM v, ScriptSession &session) {
    const ScriptRun &run = session.run;
    OperationReporter &out = session.out;
    const QByteArray path = run.scriptPath.toLocal8Bit();
    // A load error or a cancel raised during loading both stop here; the cancel flag decides which
    // line the user sees.
    if (SQ_FAILED(sqstd_dofile(v, path.constData(), SQFalse, SQTrue))) {
        out.report_line(session.canceled ? tr("Dump canceled.") : tr("dump core script error\n"));
        return false;
    }

    const bool rom = run.operation == op_read_rom;
    out.report_line(rom ? tr("Start dump rom...") : tr("Start dump save..."));
    // A failed call reports nothing here; its result only decides the return value once the checks
    // below pass.
    const bool ok = call_entry(v, run.entry.toUtf8(), session, {run.size, run.size});
    // A cancel that came after the script's last native call still ends the dump: the user
    // asked for no file.
    if (session.canceled || out.cancel_requested()) {
        session.canceled = true;
        out.report_line(tr("Dump canceled."));
        return false;
    }
    out.report_line(rom ? tr("Dump rom finish.") : tr("Dump save finish."));
    // Checked after the finish line, so a dump whose reads came back short still fails.
    if (session.readFellShort) {
        out.report_line(tr("Read ROM error."));
        return false;
    }
    return ok;
}

} // namespace

ScriptOutcome run_script(const ScriptRun &run, CartridgeBus &bus, OperationReporter &out) {
    ScriptOutcome outcome;
    // Any other operation returns the default outcome without creating an interpreter.
    if (run.operation != op_read_rom && run.operation != op_read_ram) {
        out.report_line(tr("Unknow operate!"));
        return outcome;
    }

    ScriptSession session{run, bus, out};
    HSQUIRRELVM v = create_vm(session);
    register_native(v, "cpu_read", cpu_read);
    register_native(v, "cpu_write", cpu_write);
    outcome.ok = execute_dump(v, session);
    // Removes the root table that create_vm left on the stack before the interpreter is closed.
    sq_pop(v, 1);
    sq_close(v);
    outcome.filled = session.filled;
    outcome.readFellShort = session.readFellShort;
    outcome.canceled = session.canceled;
    return outcome;
}
