/* The machine's HWID for the vendor's own software: the same 64 characters the HWID tool shows, from
   the same code. A C interface, so that C, C++ and .NET callers of any compiler can use it; every
   function uses the C calling convention, on 32-bit Windows too. */
#ifndef MVHWID_H
#define MVHWID_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define MVHWID_CALL __cdecl
#if defined(MVHWID_BUILDING_DLL)
#define MVHWID_API __declspec(dllexport)
#elif defined(MVHWID_STATIC)
#define MVHWID_API
#else
#define MVHWID_API __declspec(dllimport)
#endif
#else
#define MVHWID_CALL
#define MVHWID_API
#endif

/* mvhwid_compute's results. */
#define MVHWID_OK 0
/* The system's hashing provider could not be used: no HWID can be issued for this machine. */
#define MVHWID_ERROR_HASHING 1
/* hwid was a null pointer; nothing was written. */
#define MVHWID_ERROR_ARGUMENT 2

/* Writes the HWID, 64 lowercase hexadecimal characters and a NUL, into hwid. On MVHWID_ERROR_HASHING
   hwid holds the empty string. Safe to call from any thread, as often as needed; it reads the machine
   each time and loads nothing from the caller's folder. */
MVHWID_API int MVHWID_CALL mvhwid_compute(char hwid[65]);

/* The library's version, "major.minor.patch"; a static string. */
MVHWID_API const char* MVHWID_CALL mvhwid_version(void);

#ifdef __cplusplus
}
#endif

#endif
