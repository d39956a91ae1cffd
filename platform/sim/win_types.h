/* Types and constants of the Linux stand-in for the Win32 calls the updater
 * makes.  Widths follow the 32-bit Windows ABI the product is written for:
 * DWORD and LONG are 32 bits wide here too, whatever the host's long is.
 * Only what the product code and its tools use is defined. */
#ifndef PLATFORM_SIM_WIN_TYPES_H
#define PLATFORM_SIM_WIN_TYPES_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
/* Fixed at 32 bits so that structures and sizes match the 32-bit Windows layout even on a host
   whose long is 64 bits. */
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char CHAR;
typedef CHAR *LPSTR;
typedef const CHAR *LPCSTR;
typedef BYTE *LPBYTE;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef DWORD *LPDWORD;
typedef LONG *PLONG;
/* Pointer-wide, so a dialog procedure's answer and DialogBoxParamA's -1 on failure fit on both 32-
   and 64-bit hosts. */
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t SIZE_T;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef LONG HRESULT;
typedef WORD FILEOP_FLAGS;
typedef WORD LANGID;

/* Handles are distinct pointer types so that the compiler catches a window
 * passed where a file is expected, as it does on Windows. */
typedef void *HANDLE;
/* HGLOBAL is plain HANDLE, so unlike the struct-based handles below it gets no type check against
   other handles. */
typedef HANDLE HGLOBAL;
/* Left incomplete on purpose: code can hold, pass and compare these handles but never dereference
   them. */
struct SimModule;
typedef struct SimModule *HMODULE;
typedef HMODULE HINSTANCE;
struct SimResource;
typedef struct SimResource *HRSRC;
struct SimWindow;
typedef struct SimWindow *HWND;
struct SimCursor;
typedef struct SimCursor *HCURSOR;
struct SimKey;
typedef struct SimKey *HKEY;
typedef HKEY *PHKEY;
typedef DWORD REGSAM;

/* Holds any looked-up procedure; the caller must cast it to the real signature before calling it. */
typedef INT_PTR (*FARPROC)(void);
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

/* Two 32-bit halves of one 64-bit count; the value is dwHighDateTime * 2^32 + dwLowDateTime, so
   high 1 and low 5 mean 4294967301. */
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME, *PFILETIME;

/* LowPart and HighPart overlay QuadPart; on a little-endian host LowPart is its low 32 bits. */
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

/* The struct is never defined here, so a caller can only pass a pointer along, never build one. */
typedef struct _OVERLAPPED *LPOVERLAPPED;

/* Only the processor count is filled in; the rest reads 0. */
typedef struct _SYSTEM_INFO {
  DWORD dwOemId;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  uintptr_t dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  /* MAX_PATH bytes, including the terminating NUL. */
  char cFileName[260];
  char cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

/* pFrom and pTo are lists of NUL-terminated names ending in a second NUL; fAnyOperationsAborted is
   written back by the call. */
typedef struct _SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;
  LPCSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCSTR lpszProgressTitle;
} SHFILEOPSTRUCTA, *LPSHFILEOPSTRUCTA;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

/* The argument is first widened to pointer size, so WPARAM and LPARAM work too: LOWORD(0x00020001)
   is 1 and HIWORD of it is 2. */
#define LOWORD(l) ((WORD)(((DWORD_PTR_SIM)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR_SIM)(l)) >> 16) & 0xffff))
/* Declared after the macros that use it, which is fine because they expand only where used. */
typedef uintptr_t DWORD_PTR_SIM;
/* The identifier is cut to 16 bits and carried in the pointer itself, and IS_INTRESOURCE tells
   such a value from a real string by its zero upper bits. For example, MAKEINTRESOURCEA(101) gives
   the pointer value 101. */
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define MAKEINTATOM(i) ((LPSTR)(uintptr_t)((WORD)(i)))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
/* The sublanguage takes bits 10 and up, so MAKELANGID(0x11, 0x01) is 1024 + 17 = 1041, the
   wizard's WIZARD_LANGUAGE. */
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

/* Files */
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
/* The all-ones pointer, distinct from NULL; CreateFileA and FindFirstFileA report failure with
   this value rather than NULL. */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
/* The same bit pattern as INVALID_FILE_SIZE, INVALID_SET_FILE_POINTER and WAIT_FAILED. For sizes
   and positions it can also be a real low half, so GetLastError decides. */
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

/* Error codes (GetLastError) */
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_INVALID_NAME 123L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L

/* Memory */
#define GMEM_FIXED 0x0000u
#define GMEM_ZEROINIT 0x0040u
/* GMEM_FIXED is 0, so GPTR is fixed, zero-filled memory. */
#define GPTR 0x0040u

/* Drives */
#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

/* Registry */
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define KEY_QUERY_VALUE 0x0001u
#define KEY_READ 0x00020019u
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

/* Window messages and commands */
#define WM_CLOSE 0x0010u
#define WM_SETCURSOR 0x0020u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
/* Next and Abort in the wizard use these identifiers, so Enter and Esc reach them. */
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
/* Same value as MB_ICONERROR. */
#define MB_ICONHAND 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define SW_HIDE 0
#define SW_SHOW 5
/* Integer resources, not names; LoadCursorA receives them through MAKEINTRESOURCEA. */
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_WAIT MAKEINTRESOURCEA(32514)

/* Shell file operations */
#define FO_MOVE 0x0001u
#define FO_COPY 0x0002u
#define FO_DELETE 0x0003u
#define FO_RENAME 0x0004u
#define FOF_SILENT 0x0004u
#define FOF_NOCONFIRMATION 0x0010u
#define FOF_NOCONFIRMMKDIR 0x0200u
#define FOF_NOERRORUI 0x0400u

/* Code pages */
#define CP_ACP 0u

#endif
