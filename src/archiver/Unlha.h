#pragma once
// Kavrun's LHA archiver library: the call interface the program uses in place
// of the Windows archiver DLL. Plain C++, links only the standard library and
// glibc's iconv. Strings are NUL-terminated. Command lines, archive paths and
// report texts are UTF-8, the file-system paths as the system has them; code
// page 932 is only the form of member names inside archives (and of the names
// in the member record), as Kavrun for Windows stored them.

#include <cstdint>

extern "C" {

/* Opaque parent of any question the library asks (the program passes its
   workspace window; the library never looks inside it). */
typedef void* HWND;
/* Handle of an archive opened for member queries. */
typedef void* HARC;

/* Results of Unlha(): 0 is success, every other value names one kind of failure. */
enum UnlhaResult : int32_t {
    UNLHA_OK = 0,
    UNLHA_BAD_COMMAND_LINE = 1,   /* unknown command or switch, missing archive name   */
    UNLHA_ARCHIVE_NOT_FOUND = 2,  /* archive missing, unreadable, or not an LZH archive */
    UNLHA_BAD_DATA = 3,           /* a member's stream is corrupt, or its CRC is wrong  */
    UNLHA_CANNOT_WRITE = 4,       /* archive or extracted file cannot be written (also
                                      when memory runs out)                              */
    UNLHA_REFUSED_MEMBER = 5,     /* a member's path would leave the destination, or a
                                      file's name has no code page 932 form or would read
                                      back with another meaning (not stored; the other
                                      files of the command are still added)             */
    UNLHA_CANNOT_READ_SOURCE = 6, /* a file to add is missing or cannot be read         */
    UNLHA_BUSY = 7,               /* another command of this process is still running,
                                      or another writer held the archive for too long   */
    UNLHA_MEMBER_NOT_FOUND = 8,   /* a member name of an "e", "x" or "t" line matches no
                                      member (the members it does match are handled)     */
    UNLHA_WARNINGS = 9,           /* no failure, but the command did not do all it was
                                      asked as asked; the report's lines beginning with
                                      "warning:" say what: "a" skipped a link that leads
                                      nowhere or round in a circle, or stored a file's
                                      time at the nearest the header holds (before 1970
                                      or after 2106-02-07); "e" and "x" met two members
                                      whose names lead to one file (code page 932 has two
                                      codes for some characters, such as Ⅰ and ￢), so
                                      the second replaced the first or was kept out.
                                      Any failure of the command is its result instead. */
    UNLHA_CANCELLED = 10,         /* the progress callback asked the command to stop    */
};

/* Member record filled by UnlhaFindFirst/UnlhaFindNext; layout as the DLL's
   single-byte record (bytes 0-25 numbers, 26-538 the path, 539-557 texts). */
struct INDIVIDUALINFO {
    uint32_t dwOriginalSize;
    uint32_t dwCompressedSize;
    uint32_t dwCRC; /* CRC-16 of the member, in the low 16 bits */
    uint32_t uFlag;
    uint32_t uOSType;
    uint16_t wRatio;      /* packed / original in per mille */
    uint16_t wDate;       /* MS-DOS date */
    uint16_t wTime;       /* MS-DOS time */
    char szFileName[513]; /* code page 932, folders separated by "/" */
    char dummy1[3];
    char szAttribute[8];
    char szMode[8]; /* "-lh5-" and so on */
};

int16_t UnlhaGetRunning(void);                /* -1 while a command runs, else 0 */
int16_t UnlhaGetVersion(void);                /* version * 100 (>= 66) */
int16_t UnlhaGetBackGroundMode(void);         /* non-zero: background mode on */
int16_t UnlhaSetBackGroundMode(int16_t mode); /* non-zero: the mode is set */

/* Runs one command line ("a", "e", "x", "l", "t" with switches and paths in
   double quotes; UTF-8). A double quote never stands inside a word, so a path
   cannot hold one. The report text (UTF-8) goes to output, always
   NUL-terminated when size > 0.
   "e" and "x" take the destination folder after the archive (ending in "/" or
   an existing folder); member names after it, with "*" and "?", pick the
   members to extract (all when none is given), as they do for "t"; they are
   matched in their code page 932 form, as names are stored. A name without
   "/" also picks members of that file name in folders, unless the switch -p
   asks for whole stored paths; -p2 takes each name as a whole stored path,
   literally, so "*" and "?" pick only a member whose name holds them.
   Members are extracted in archive order: of several members of one name the
   last one wins (as far as the overwrite answers let it), and a symbolic
   link whose place a later member takes is not made. Links are made after
   every file, and only where they resolve inside the destination with every
   link followed, links that stand there from an earlier run included.
   While "a" writes an archive it holds an exclusive flock on it; a second
   writer waits for it a few seconds, then fails with UNLHA_BUSY. An existing
   empty (0-byte) archive file is written as a new archive. */
int32_t Unlha(HWND window, const char* commandLine, char* output, uint32_t size);

/* The system's error number (errno) behind the last command's failure to
   write: the first that a write, a sync or the creation of a file met during
   the last Unlha() call of this thread (ENOSPC, EACCES, EROFS, ENAMETOOLONG,
   ...), 0 when it met none. */
int32_t UnlhaGetLastWriteError(void);

/* Deferred sync: while it is on (non-zero), "a" leaves what it writes to the
   system's cache instead of waiting until the archive is on the disk; the
   order of its writes stays, and UnlhaSyncArchive() later puts an archive on
   the disk in one go. For a caller that adds many files, one command each, and
   needs the archive on the disk only once at the end. Off by default; returns
   the setting before the call. */
int16_t UnlhaSetDeferredSync(int16_t on);
/* Waits until the archive and its directory entry are on the disk: 0, or
   UNLHA_ARCHIVE_NOT_FOUND (cannot be opened), UNLHA_CANNOT_WRITE (the sync
   failed). */
int32_t UnlhaSyncArchive(const char* archivePath); /* archivePath is UTF-8 */

/* archivePath is UTF-8. -1: missing, unreadable or not an archive. A damaged
   archive counts the members before the damage. */
int32_t UnlhaGetFileCount(const char* archivePath);
/* 1 when the archive's member headers are sound from the first to the end;
   0 when it is missing, unreadable, not an archive, or damaged part-way (the
   find calls still report the members before the damage). Nothing is unpacked:
   the "t" command checks the members' data. */
int32_t UnlhaCheckArchive(const char* archivePath);
/* Reads the member list once; null when the archive cannot be read. The mode
   is not used. */
HARC UnlhaOpenArchive(HWND window, const char* archivePath, uint32_t mode);
/* pattern: "*" and "?" wildcards; "*.*" (and "*") match every member. */
int32_t UnlhaFindFirst(HARC archive, const char* pattern, INDIVIDUALINFO* record); /* 0 found, -1 no more */
int32_t UnlhaFindNext(HARC archive, INDIVIDUALINFO* record);                       /* 0 found, -1 no more */
int32_t UnlhaCloseArchive(HARC archive);                                           /* 0; -1 for a handle not open */

/* Questions the library asks its caller instead of opening a window. */
enum UnlhaOverwriteAnswer : int32_t {
    UNLHA_OVERWRITE_YES = 0,
    UNLHA_OVERWRITE_NO = 1,
    UNLHA_OVERWRITE_YES_TO_ALL = 2,
    UNLHA_OVERWRITE_NO_TO_ALL = 3,
};
/* Asked before an existing file would be replaced; path is UTF-8. Without a
   callback the answer is "no". */
typedef UnlhaOverwriteAnswer (*UnlhaOverwriteCallback)(HWND window, const char* path, void* context);
void UnlhaSetOverwriteCallback(UnlhaOverwriteCallback callback, void* context);

/* Why a member failed, where its UnlhaResult alone does not name the cause a caller shows. */
enum UnlhaMemberCause : int32_t {
    UNLHA_CAUSE_OTHER = 0,          /* the report's line says it                           */
    UNLHA_CAUSE_NAME_TOO_LONG = 1,  /* a file or folder name of the member is longer than
                                      the destination's file system takes (the member is
                                      never cut to fit; UNLHA_CANNOT_WRITE)              */
    UNLHA_CAUSE_OUT_OF_MEMORY = 2,  /* "a": memory ran out while the file was packed; it
                                      is not added, the archive keeps no part of it and
                                      the command ends there. "e", "x", "t": memory ran
                                      out while the member was unpacked; no part of it
                                      is left in the destination and the command goes
                                      on with the next member (UNLHA_CANNOT_WRITE)       */
    UNLHA_CAUSE_PROTECTED_FILE = 3, /* "e", "x": the member would be written as one of
                                      the protected files (UnlhaSetProtectedFiles); it is
                                      skipped and the others extract
                                      (UNLHA_REFUSED_MEMBER)                             */
};

/* Files that "e" and "x" never write, nor make a folder or a link of: a
   program's own files. Each path (UTF-8, as the system has it) names one
   file of an existing folder, or, ending in "*", every file of that folder
   whose name begins with what comes before the "*". The folder is known by
   its identity, so a member reaching it by any destination or folder is
   skipped. `paths` ends with a null pointer; null or an empty list clears the
   setting. Holds for every later command of the process. */
void UnlhaSetProtectedFiles(const char* const* paths);
/* Told of each member an "e", "x" or "t" command fails on, and of the file an
   "a" command could not pack for lack of memory, as it fails, on the calling
   thread: the member's name (UTF-8, "/" between folders, a folder ending in
   "/", as listings show it; for "a" the name it was to be stored under), the
   UnlhaResult the failure adds to the command, its cause and the report's line
   for it. Unlike the report text, which the caller's buffer may cut short,
   every failed member is told. */
typedef void (*UnlhaMemberFailureCallback)(HWND window, const char* member, int32_t result, int32_t cause,
                                           const char* text, void* context);
void UnlhaSetMemberFailureCallback(UnlhaMemberFailureCallback callback, void* context);

/* Progress of the running command: member name (UTF-8), bytes of the whole
   command done and in total. Called often enough to keep a window painting,
   inside a large member too. Returning non-zero stops the command there, with
   the result UNLHA_CANCELLED: "a" then leaves the archive as it was before the
   command (a new archive file it made goes again), "e" and "x" keep the
   members already extracted in full and leave no part of the member they were
   writing, "t" stops testing. */
typedef int32_t (*UnlhaProgressCallback)(HWND window, const char* member, uint64_t bytesDone, uint64_t bytesTotal,
                                         void* context);
void UnlhaSetProgressCallback(UnlhaProgressCallback callback, void* context);

}  // extern "C"
