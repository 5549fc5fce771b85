// Whole-file writes and the temporaries they go through, at the
// operating-system boundary (see ostext.h).
//
// A file is replaced whole: its new content goes to a temporary in the same
// folder, which then takes the file's place in one step. At every moment the
// name holds the old file or the whole new one, also when the process is
// killed, the disk fills or the power goes: a temporary's content is on the
// disk before it takes a file's place. A link at the name is replaced, never
// written through, and a hard-linked twin keeps the old content.
//
// A temporary is named ".vellumcraft-<boot>-<process id>-<number>.tmp", a
// name no user gives a file; one whose process is gone (killed, or of an
// earlier boot) is removed by OsTempSweep. The calls on temporaries (OsTempWrite, OsTempPlace,
// OsTempDrop) may be made from any thread; the others are the producer's.
#pragma once
#include "runtime/osfile.h"
#include "runtime/slice.h"

namespace vk {

// A temporary beside a file: its number (which, with the file's folder and
// the process id, makes its name), the file system it is on, and the mode,
// owner and group it was made with.
struct OsTemp {
  u32 number;
  u64 device;
  u32 mode;
  u32 uid;
  u32 gid;
};
// OsTempWrite's answers when the system had no room (a full disk or quota,
// blocks or inodes) for the temporary itself (kOsNoRoomToMake) or for its
// content (kOsNoRoom): a writer going one file at a time may have had it.
constexpr u16 kOsNoRoom = 0xFFFB;
constexpr u16 kOsNoRoomToMake = 0xFFFA;
inline bool OsNoRoom(u16 rc) { return rc == kOsNoRoom || rc == kOsNoRoomToMake; }

// Writes len bytes of data into a new temporary beside path (*temp tells
// which), flushed to the disk first with durable: 0; kOsNoRoomToMake or
// kOsNoRoom when the system had no room for it (above); kOsOpenFailed
// when it cannot be created (no write access to the folder, no folder);
// kFailed when writing failed (a size limit, an I/O error). A failure
// leaves no temporary; OsLastError tells why. Its file system is noted for
// the run's flush (ossync.h).
[[nodiscard]] u16 OsTempWrite(StrSlice path, const void* data, u32 len, bool durable, OsTemp* temp);
// Puts the temporary in path's place, with the mode (and, where this
// process may set them, the owner and group) of the regular file it
// replaces: anything there but a folder is swapped with it in one step, so that the old file then lies under the
// temporary's name (*swapped; to be removed with OsTempDrop); else it is
// renamed to path. 0, or kOsOpenFailed when the name cannot take it (a
// folder there): the temporary is removed then.
[[nodiscard]] u16 OsTempPlace(StrSlice path, OsTemp* temp, bool* swapped);
// Removes the temporary beside path.
void OsTempDrop(StrSlice path, const OsTemp& temp);

// How a file's new content is put at a name. One set of rules answers
// both the question (OsFilePlaceable) and the placement (OsFileSame's
// plan), from what a writer that opens the file for writing would meet:
//  - refused: the file may not be opened for writing by this process (no
//    write permission, an immutable or append-only file, a read-only file
//    system), a folder at the name, or no file may be made in the folder;
//    the reason is noted. A writer stops there, and so does a run;
//  - in place: the file is written into, emptied first, as a writer
//    writes it, where it may be written but not replaced: another user's
//    file in a folder with the sticky bit, a file in an append-only or
//    immutable folder or one this process may not write into, a mount
//    point, or a file the run holds open (a file number, an append's
//    descriptor), which then sees the new content. (A new file in an
//    append-only folder is made there at once.) Such a file is not whole
//    while it is written, nor across a power cut;
//  - replace (the rest): a temporary beside it takes its place, so that it
//    is whole at every moment. How this differs from writing into it, and
//    why each difference is kept, is listed in writequeue.h.
enum : u8 { kOsPutReplace, kOsPutInPlace, kOsPutRefused };
struct OsPutPlan {
  u8 how;
  int err;  // the refusal's reason
};
// 0 when the name is a regular file of its own (not a link, no other name
// for it) that holds exactly the len bytes of data (its file system is then
// noted for the run's flush: it is to be stamped). kOsDiffers for anything
// else. With plan, how its new content is to be put there (above); a file
// the plan refuses is never the same. Nothing is changed.
constexpr u16 kOsDiffers = 0xFFFD;
[[nodiscard]] u16 OsFileSame(StrSlice path, const void* data, u32 len, OsPutPlan* plan = nullptr);
// Writes len bytes of data into the file at path, emptied first (made when
// missing), without following a link: the in-place put. 0; kOsOpenFailed
// when it cannot be opened; kFailed when writing failed, with the file then
// holding part of its content. Its file system is noted for the run's
// flush.
[[nodiscard]] u16 OsFileRewrite(StrSlice path, const void* data, u32 len);
// Sets a file's times to now, as a rewrite would have (a link is not
// followed): 0, or kFailed with the reason noted.
[[nodiscard]] u16 OsFileTouch(StrSlice path);
// Replaces the file with len bytes of data (a missing file is created),
// durable when it returns: 0; kOsOpenFailed when the temporary cannot be
// created (no write access to the folder, no room for one more file) or
// take the name (a folder there); kFailed when writing it failed (a full
// disk, a size limit). A failure leaves the old file as it was and no
// temporary; OsLastError tells why.
[[nodiscard]] u16 OsFileReplace(StrSlice path, const void* data, u32 len);
// 0 when a content could be put at path now, by the rules above;
// kOsOpenFailed with the reason noted when the plan refuses it. Nothing is
// changed, and nothing is asked of the system that putting it would not
// need.
[[nodiscard]] u16 OsFilePlaceable(StrSlice path);
// A file that holds the data already only gets the current time
// (OsFileSame, OsFileTouch); else the data is put there by its plan
// (OsFileReplace, OsFileRewrite), or the plan's refusal answered
// (kOsOpenFailed).
[[nodiscard]] u16 OsFilePut(StrSlice path, const void* data, u32 len);
// Forgets what was learnt of folders for the plans (a run begins).
void OsPlanForget();

// Removes the temporaries of processes that are gone from the folder
// `inside` of base (empty: base itself), reached from base without
// following a link: regular files and links named exactly as this program
// names a temporary (lower-case hex boot, decimal numbers without sign or
// leading zero, or the older form without the boot), nothing else.
// Each folder is swept once until OsTempSweepForget. 0, or kFailed when the
// folder cannot be reached or read.
[[nodiscard]] u16 OsTempSweep(StrSlice base, StrSlice inside);
void OsTempSweepForget();

// What a call does with the path it names, for the settle hook: asks about
// the name itself, a symbolic link there not followed (OsFileSame,
// OsFilePlaceable); reaches the file a link at the name may lead to (a
// read, a stat, and every change, however it treats a link); or lists the
// folder.
enum : u8 { kOsAtName, kOsThrough, kOsListing };

// How the boundary lets the write queue show the producer a file system in
// which every content handed over is in place:
//  - settle(path, how) is called before a call that names a file or lists
//    a folder (how above): the queue puts in place what it holds for it
//    (with kOsThrough, for the file a symbolic link at the name leads to
//    too);
//  - pending(path, follow, data, size) answers whether the queue holds a
//    content for path (with follow, also for the file a symbolic link there
//    leads to, as a read would reach it) and, when data is given, a copy of
//    it (malloc'd, *size bytes): a whole-file read (OsFileSlurp, and so
//    FileOpen for reading) gets that content without waiting for it to be
//    put in place, and with data, a content that cannot be copied is put
//    in place instead (the answer is then false: the file holds it);
//  - change() is called before a call that changes the file system other
//    than through the queue (a file written, appended to, replaced, renamed
//    or removed, a folder made or removed, a time set): false when the
//    change is not to be made, which then fails (ECANCELED);
//  - append(path, data, len) is offered an append by name (OsFileAppend)
//    before it is made, and bytes(stream, path, pos, data, len) the bytes
//    a stream of this boundary writes into its file (at pos, or at the end
//    for a stream that appends): true when the queue takes them, to be
//    written in their turn (OsFileAppendOnce, OsStreamWriteAt), or drops
//    them (its run ended before them); false when the call is to write them
//    itself, now.
// Null members for none.
struct OsStream;
struct OsPendingHooks {
  void (*settle)(StrSlice path, u8 how);
  bool (*pending)(StrSlice path, bool follow, char** data, u32* size);
  bool (*change)();
  bool (*append)(StrSlice path, const void* data, u32 len);
  bool (*bytes)(OsStream* stream, StrSlice path, u64 pos, const void* data, u32 len);
};
void OsSetPendingHooks(OsPendingHooks hooks);

}  // namespace vk
