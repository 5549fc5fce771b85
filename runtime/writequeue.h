// Files written as if by one writer, with a few writer threads behind the
// one thread that makes them (the producer).
//
// The producer hands over each file's new content in the order a single
// writer would write the files. Writer threads write each content into a
// temporary beside its file. When the queue is settled, the files are put
// in place in that order: the temporaries are first flushed to the disk
// (one flush per file system), then each takes its file's place (swapped
// with the old file, which is removed afterwards, or renamed to a free
// name). A file that holds its content already is kept and only gets the
// current time, in its turn. So at every moment a file holds its old or its
// new content, also across a power cut, and the files end as one writer
// would have left them.
//
// Every content takes its own turn, a name handed over more than once
// too: a kill or a power cut at any moment leaves the files as one writer
// going down the list leaves them at some point. (Contents that bring a
// name back to what its file holds, within one settling, leave the file
// untouched instead: a reader or a kill sees it hold, throughout, what it
// holds before and after them.) The first file that cannot be put in
// place ends it: that file and every file handed over after it stay as
// they were (their temporaries are removed, nothing is time-stamped), as
// though the writer had stopped there. At the first
// refusal for want of room (blocks or inodes, a full disk or a quota) the
// later temporaries are given up, and from that file on each file is
// written at once in its turn (a temporary, flushed, then renamed) after
// the files before it have freed their room: a run that a writer going one
// file at a time would finish, finishes.
//
// One writer by construction. While contents are handed over and not in
// place, the producer goes on, and everything it does to the file system
// or learns from it comes after them, or cannot tell whether they are in
// place. Every way it has, with the test that holds it to this (G: the
// whole-run tests of tests/sitegen/genrun_test.cpp, Q: this queue's own in
// tests/runtime/writequeue_test.cpp):
//  1. A call of the system boundary that names a file (open, stat, the
//     same-file question, a whole-file read, a removal, a rename): a
//     pending file is matched however its path is spelt (by its folder's
//     identity and its name) and the queue settles first; a whole-file
//     read gets the pending content without waiting.
//     Q TheBoundarySettlesForAPendingName; G APageMadeEarlierIsReadNewHoweverItsPathIsSpelt.
//  2. A read through a symbolic link: the link is followed to the name it
//     leads to (a relative target from the link's folder), also before that
//     file first exists. (A question about the name itself, which does not
//     follow a link there, does not read one.)
//     G APageMadeEarlierIsReadNewHoweverItsPathIsSpelt.
//  3. A folder listing: a folder holding a pending file settles the queue
//     first. Q TheBoundarySettlesForAPendingName.
//  4. A change by name while a file is made or removed in the run's order
//     (WriteQueueMaking): writing, creating, appending, replacing,
//     renaming, removing, time-stamping a file, making or removing a
//     folder. The queue settles first; once a file could not be put in
//     place the change is refused (ECANCELED).
//     G ARunEndsAtTheFirstFileThatCannotBePutInPlace ("a later template ...").
//  5. A write through a file number opened earlier (by a template, or by
//     the variable script before the first page): it counts as a change
//     when made (4), whenever the file was opened.
//     G ARunEndsAtTheFirstFileThatCannotBePutInPlace ("... a file number").
//  6. The file being made: before the producer's first change while making
//     it (4, 5) the file is known to take its content, by the same
//     question the boundary answers for a page whose template failed
//     (OsFilePlaceable, which answers as the placement would); a file that
//     cannot take it ends the run there, its template's changes unmade.
//     G ARunEndsAtTheFirstFileThatCannotBePutInPlace ("its own template"),
//     APageInAnotherUsersStickyFolderEndsTheRun.
//  7. A name handed over more than once: each content in its own turn (a
//     later content is compared with the one before it, not with the
//     file), but for contents that come back to what the file holds (the
//     type map of a rebuild, rewritten language by language), which leave
//     it untouched: whether the name takes a file is asked in the turn of
//     the first, and a run that ends between gives it the content one
//     writer would have left. Q FilesTakeTheirPlaceInOrderOnlyWhenSettled;
//     G EveryContentTakesItsOwnTurnWhateverTheKill,
//     TwoNodesOfOnePageNameAreDecidedInTurn.
//  8. A removal in the run's order (the deletion box) is made as in 4.
//     G ARefusedTypeMapLeavesThePagesAfterItAsTheyWere.
//  9. Reads through a file number opened earlier: a file put in place is a
//     new file that takes the name (never an old one rewritten), so a
//     stream opened before reads what it opened, whether or not the
//     pending files are in place yet: nothing to tell.
// 10. What the run does outside a file's making: its log lines about a
//     file are held until the file is in place (and dropped with it); the
//     folders for a section's pages are made when the section is met, so
//     that its pages' temporaries have a folder (an empty folder is all a
//     reader could see of it early, and it is removed again when a file
//     before it fails); the sweep removes only temporaries of processes
//     that are gone; the current folder changes only before and after a
//     run. None of these is held back.
//
// Only the producer calls these.
#pragma once
#include "runtime/slice.h"

namespace vk {

// What a change handed over is: a file's new content (WriteQueuePut), the
// opening of the file being made (WriteQueueMaking), bytes appended by
// name (the log's lines among them) or written through a stream.
enum : u8 { kChangeContent, kChangeOpen, kChangeAppend, kChangeBytes };

// The outcome of a change, in the order handed over.
struct WriteDone {
  u16 rc;   // 0 in place (or kept, written); the failure (kOsOpenFailed:
            // cannot be put there or opened; kFailed: cannot be written);
            // kWriteDropped after a failure
  int err;  // the system's error number when it failed
  u8 kind;  // kChange...
  bool log; // an append to the log named at WriteQueueBegin (its failure
            // loses the lines, and ends nothing)
};
constexpr u16 kWriteDropped = 0xFFFC;

// Starts a run of changes: decides how many writer threads it may use,
// from the CPUs the process may run on (none with the kOsNoThreads
// fallback), and forgets the file systems of the last run. log names the
// run's log (empty for none). Changes of a run not settled yet are
// settled first.
void WriteQueueBegin(StrSlice log = kStrEmpty);
// Hands over the new content of path: data (allocated with malloc) and len.
// The queue releases data, on this thread, when the outcome is taken. After
// a failure the file is dropped at once.
void WriteQueuePut(StrSlice path, char* data, u32 len);
// Makes every change handed over, in order (see above), and waits for it.
void WriteQueueSettle();
// The producer starts making the content of the file own (WriteQueuePut
// hands it over), or a change that is no file's content (own empty: a
// removal). With own, the file's opening takes its turn here, before any
// change its making hands over: it is known then whether own takes a file
// (an outcome of kind kChangeOpen), and when it does not, the run ends
// there, before anything of the making. While it makes, a change the
// queue cannot take (a file replaced, renamed or removed, a folder made)
// waits until every change before it is made, and is refused (ECANCELED)
// once one of them could not be. WriteQueueMade: the making is over.
void WriteQueueMaking(StrSlice own);
void WriteQueueMade();
// The outcome of the oldest change made and not taken: false when there
// is none (the queue has not got that far).
bool WriteQueueTake(WriteDone* done);
// Changes handed over and not taken yet.
u32 WriteQueueCount();
// Jobs that writer threads (not the producer) wrote since WriteQueueBegin.
u32 WriteQueueThreadJobs();
// True when an append to the log failed in its turn since WriteQueueBegin,
// with *err the system's reason for the first.
bool WriteQueueLogLost(int* err);
// Makes what the run changed durable: waits for the old files' removal,
// then flushes every file system the run changed (ossync.h), each once,
// and the one that holds folder (the log's, say). 0, or kFailed with the
// reason noted and *failed the folder whose file system failed.
[[nodiscard]] u16 WriteQueueSync(StrSlice folder, StrSlice* failed);

}  // namespace vk
