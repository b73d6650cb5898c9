/* The machine's HWID for the vendor's own software: the same 64 characters the HWID tool shows, from
   the same code. A C interface, so that C, C++ and .NET callers of any compiler can use it; every
   function uses the C calling convention, on 32-bit Windows too.
   Threads: every function may be called from any thread, from several at once. Beyond the licence's
   home (below), the library keeps no state between calls: each reads the machine anew, loads bcrypt.dll
   for itself and releases it, and opens its own providers. What the caller passes (a buffer, an info
   struct) must not change while a call uses it.
   No function may be called from a DllMain, where Windows forbids loading a DLL.
   Texts: every char* the library takes or gives is UTF-8 (paths too), never the ANSI code page; a
   program converts what Windows hands it as UTF-16 (wmain, GetWindowTextW) with
   WideCharToMultiByte(CP_UTF8, ...). */
#ifndef MVHWID_H
#define MVHWID_H

#include <stddef.h>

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
/* hwid was a null pointer; nothing was written. For mvhwid_report: json was null with a size; for
   mvhwid_request and mvhwid_check_licence, see there. */
#define MVHWID_ERROR_ARGUMENT 2
/* mvhwid_report and mvhwid_request: the buffer is too small; *needed tells the size to give, and json was
   not written. */
#define MVHWID_ERROR_BUFFER 3

/* Writes the HWID, 64 lowercase hexadecimal characters and a NUL, into hwid. On MVHWID_ERROR_HASHING
   hwid holds the empty string. Safe from any thread, several at once, as often as needed; it reads the
   machine each time and loads nothing from the caller's folder. */
MVHWID_API int MVHWID_CALL mvhwid_compute(char hwid[65]);

/* Writes the JSON that `mvhwid report` prints, byte for byte, with a NUL: the HWID, each component's
   state and digest, the Windows version, virtual-machine hints and the computer's name, for the
   vendor's activation dialog to show or send. *needed (when needed is not null) receives the size the
   JSON takes, its NUL included, on MVHWID_OK and MVHWID_ERROR_BUFFER. On MVHWID_ERROR_BUFFER nothing is
   written to json: no cut JSON can be sent by mistake. Ask for the size with json NULL and size 0.
   MVHWID_ERROR_HASHING: no report can be made, json is untouched and *needed is 0. Safe from any thread,
   several at once, each with a buffer of its own. */
MVHWID_API int MVHWID_CALL mvhwid_report(char* json, size_t size, size_t* needed);

/* mvhwid_report's JSON with one more key, "request": {"product": ..., "customer": ..., "email": ...}, so that
   the desk issues a licence from it without typing the details. product is one of the tool's product
   rows, spelt exactly; customer (the name) and email may each be "", not both; each is strict UTF-8
   without control or format characters and at most 255 bytes. Otherwise, or when any of the three is
   null, MVHWID_ERROR_ARGUMENT: nothing is written and *needed is 0. The buffer rules are mvhwid_report's, and
   so is the safety from any thread, several at once. */
MVHWID_API int MVHWID_CALL mvhwid_request(const char* product, const char* customer, const char* email, char* json,
                                          size_t size, size_t* needed);

/* mvhwid_check_licence's results beyond MVHWID_OK (MVHWID_LICENCE_VALID), MVHWID_ERROR_HASHING (this
   machine's hashing or signature provider could not be used) and MVHWID_ERROR_ARGUMENT (a null licence,
   key or product; info->size too small; a key that is no P-256 public key PEM, or whose point the
   system refuses). */
#define MVHWID_LICENCE_VALID MVHWID_OK
/* Signed by the key given, but changed since: a changed value or a forged signature. */
#define MVHWID_LICENCE_BAD_SIGNATURE 10
/* Signed for another machine, or this machine reads neither its MachineGuid nor its board's UUID. */
#define MVHWID_LICENCE_OTHER_MACHINE 11
/* Signed for this machine, but the machine's UTC day is after its last valid day. */
#define MVHWID_LICENCE_EXPIRED 12
/* Signed for this machine, but issued more than a day after the machine's clock: a clock set back. */
#define MVHWID_LICENCE_ISSUED_IN_FUTURE 13
/* Not a licence file at all, or larger than 64 KiB. */
#define MVHWID_LICENCE_MALFORMED 14
/* Signed for another product than the one the caller named. */
#define MVHWID_LICENCE_OTHER_PRODUCT 15
/* Signed by another key than the one given: a licence of another vendor key, or of the key before a
   key change. */
#define MVHWID_LICENCE_OTHER_KEY 16

/* mvhwid_check_installed and mvhwid_remove_licence: the home holds no licence. The program opens its
   activation dialog. */
#define MVHWID_LICENCE_NONE 17
/* Through the home only: the machine's clock stands more than 48 hours before the latest UTC time a check
   on this machine has seen (info->latest_seen names it), and the licence ends. Setting the clock right
   makes it hold again; a licence that never ends is not affected. */
#define MVHWID_LICENCE_CLOCK_SET_BACK 18
/* Through the home only: the home's folder or licence could not be created, read, written or removed
   (access refused, a full disk). Nothing installed before was changed. */
#define MVHWID_ERROR_HOME 19

/* Sizes that hold any product name and expiry; a customer or e-mail address longer than its field is
   cut at a character boundary, and a feature list at a comma, NUL-terminated, and `truncated` is set.
   Texts are UTF-8. */
#define MVHWID_PRODUCT_SIZE 64
#define MVHWID_TEXT_SIZE 256
#define MVHWID_FEATURES_SIZE 512
#define MVHWID_EXPIRES_SIZE 16
#define MVHWID_TIME_SIZE 24

/* The same layout whatever packing the caller compiles with: every member at a multiple of its size,
   no gap anywhere (checked below). Later versions only add members at the end. */
#pragma pack(push, 8)
typedef struct mvhwid_licence_info {
  unsigned int size; /* set by the caller to sizeof(mvhwid_licence_info) before the call */
  int result;        /* what mvhwid_check_licence returned */
  int truncated;     /* 1 when customer, email or features was cut */
  int tolerant;      /* 1 when the licence holds on its components rather than the HWID */
  int hwid_matched;  /* which of this machine's values the licence names: 1 or 0 */
  int guid_matched;
  int system_uuid_matched;
  int cpu_matched;
  char product[MVHWID_PRODUCT_SIZE];
  char customer[MVHWID_TEXT_SIZE];
  char email[MVHWID_TEXT_SIZE];        /* "" for a customer known by name alone */
  char features[MVHWID_FEATURES_SIZE]; /* as in the file: whole words separated by commas; "" for none */
  char expires[MVHWID_EXPIRES_SIZE];   /* the last valid UTC day, "YYYY-MM-DD", or "never" */
  /* Since 1.1, for an info->size of at least 1160: through the home, the latest UTC time a check on this
     machine has seen, this one's included, "YYYY-MM-DDTHH:MM:SSZ"; "" from mvhwid_check_licence. */
  char latest_seen[MVHWID_TIME_SIZE];
} mvhwid_licence_info;
#pragma pack(pop)

/* A compile-time check of the size, in C and C++ of any standard: a different size fails to compile. */
typedef char mvhwid_licence_info_has_no_gaps[sizeof(mvhwid_licence_info) == 1160 ? 1 : -1];

/* Checks a licence file's `size` bytes (a NUL after them may be counted) against the vendor's public key
   (a "-----BEGIN PUBLIC KEY-----" PEM, NUL-terminated), the product the caller sells (compared exactly
   with the licence's Product line) and this machine, read now, on the UTC date of the system clock.
   Returns MVHWID_LICENCE_VALID or the first cause found, in this order: MALFORMED, OTHER_KEY,
   BAD_SIGNATURE, OTHER_PRODUCT, OTHER_MACHINE, (through the home: CLOCK_SET_BACK,) ISSUED_IN_FUTURE,
   EXPIRED. Keeps nothing: a clock set back before the last valid day passes here; the home sees it.
   info may be null. Otherwise info->size must be at least the size of this first version of the struct
   (else MVHWID_ERROR_ARGUMENT, and nothing is written); the library writes at most info->size bytes and
   keeps info->size. info->result always receives the return code; the texts and matches are filled
   once the signature is good. Writes nothing anywhere else and loads only System32 DLLs. Safe from any
   thread, several at once, each with an info of its own (or none). */
MVHWID_API int MVHWID_CALL mvhwid_check_licence(const char* licence, size_t size, const char* public_key_pem,
                                                const char* product, mvhwid_licence_info* info);

/* The licence's home: one folder for the whole machine, named by the program once, relative to the
   machine's %ProgramData% (such as "Nexolink\\J2534 PassThru", with '\\' or '/' between folders). A home
   that is absolute, names a drive or a device (CON, NUL, COM1, ...), holds "..", an empty folder, a
   character Windows refuses in names or a name ending in a dot or blank, is no UTF-8 or longer than 160
   characters, is MVHWID_ERROR_ARGUMENT, and so is a null argument or an info->size too small.
   The home holds licence.mvlicence, the clock mark clock.mark and its lock clock.lock. Its folders are
   made on first use so that every user of the PC may replace the licence (SYSTEM and the administrators
   full control, BUILTIN\Users read, write and delete, inherited by the files; %ProgramData%'s own
   inheritable entries are kept); a folder that exists, such as one an installer made, is left as it is.
   Every call through the home keeps the latest UTC time it has seen, in clock.mark and in a second place,
   %ProgramData%\Morvane HWID\<home>\clock.mark, which deleting the home's or the vendor's folder leaves;
   the time kept only moves forward. A check whose clock stands more than 48 hours before it returns
   MVHWID_LICENCE_CLOCK_SET_BACK for a licence that ends. Where both marks are deleted, the library starts
   again from the present time: that it cannot see.
   Threads: any, several at once, and several processes at once: a licence is written beside the installed
   one and moved in its place in one step, so that a reader finds the old licence or the new one, whole, and
   the later install is the one kept; the marks are read and written under the lock. Loads bcrypt.dll from
   System32, as mvhwid_check_licence does, and nothing else. */

/* Checks the licence file at licence_path as mvhwid_check_licence does, with the clock rule of the home
   (MVHWID_LICENCE_CLOCK_SET_BACK after OTHER_MACHINE), and only where it holds puts it into the home as
   licence.mvlicence, replacing the one before. A file that cannot be read is MVHWID_LICENCE_MALFORMED. Any
   other code changes no licence: the program shows its message and keeps the licence it had.
   MVHWID_ERROR_HOME: the licence held but could not be written; the one before is still installed. */
MVHWID_API int MVHWID_CALL mvhwid_install_licence(const char* home, const char* licence_path,
                                                  const char* public_key_pem, const char* product,
                                                  mvhwid_licence_info* info);

/* Checks the licence installed in the home, as mvhwid_check_licence does with the clock rule of the home:
   MVHWID_LICENCE_NONE where none is installed, MVHWID_ERROR_HOME where it cannot be read. */
MVHWID_API int MVHWID_CALL mvhwid_check_installed(const char* home, const char* public_key_pem, const char* product,
                                                  mvhwid_licence_info* info);

/* Deletes the licence installed in the home, for a move to another PC: MVHWID_OK when it removed one,
   MVHWID_LICENCE_NONE when there was none, MVHWID_ERROR_HOME when it could not. The clock marks stay. */
MVHWID_API int MVHWID_CALL mvhwid_remove_licence(const char* home);

/* 1 when info holds a check that returned MVHWID_LICENCE_VALID and `feature` is one of its whole
   features (a word cut away with the list's end is not); 0 otherwise, for an expired or another
   machine's licence too. Reads info alone: safe from any thread, several at once, while no call writes it. */
MVHWID_API int MVHWID_CALL mvhwid_licence_has_feature(const mvhwid_licence_info* info, const char* feature);

/* The library's version, "major.minor.patch"; a static string, safe from any thread. */
MVHWID_API const char* MVHWID_CALL mvhwid_version(void);

#ifdef __cplusplus
}
#endif

#endif
