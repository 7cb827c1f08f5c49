/* Acorn standard library: base library registration, io library and the default error handlers. */
#ifndef ACORN_STD_H
#define ACORN_STD_H

#include "acorn.h"
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *SQFILE;

/* base library (print, error, array, type, ... and the default delegates); sq_open registers it */
SQRESULT sq_base_register(HSQUIRRELVM v);

/* aux: default error handlers and call-stack printing, through the VM's error function */
void sqstd_seterrorhandlers(HSQUIRRELVM v);
void sqstd_printcallstack(HSQUIRRELVM v);

/* io library */
SQRESULT sqstd_register_iolib(HSQUIRRELVM v);
SQFILE sqstd_fopen(const SQChar *filename, const SQChar *mode);
SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file);
SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin);
SQInteger sqstd_ftell(SQFILE file);
SQInteger sqstd_fflush(SQFILE file);
SQInteger sqstd_fclose(SQFILE file);
SQInteger sqstd_feof(SQFILE file);
SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own);
SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file);
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror);
SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror);
SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename);

#define SQSTD_STREAM_TYPE_TAG 0x80000000

#ifdef __cplusplus
}
#endif

#endif
