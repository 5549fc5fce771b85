// A run's changes to files, made as if by one writer, with a few writer
// threads behind the one thread that makes them (the producer).
//
// The producer hands over the run's changes in the order a single writer
// would make them: a file's new content; the opening of a page it starts
// to make; bytes appended to a file by name (the run log's lines among
// them); bytes a template writes through a file number. Writer threads
// write each content into a temporary beside its file. The changes are
// made in steps while the run goes on (a step once the oldest change
// waiting is about a quarter of a second old, or once enough files'
// contents wait; a writer makes it while the producer goes on), and all
// of them when the queue is settled: the step's temporaries are first
// flushed to the disk (one flush per file system), then each change is
// made in its turn: a content takes its file's place (swapped with the old
// file, which is removed afterwards, or renamed to a free name), bytes are
// written, a log line appended. A file that holds its content already is
// kept and only gets the current time, in its turn. So at every moment a
// file holds its old or its new content, also across a power cut, the log
// says "...OK" only of a page in place, and a reader sees the pages and
// the log follow the run, a step behind it at most.
//
// Every change takes its own turn, a name handed over more than once
// too: a kill at any moment leaves the files and the log as one writer
// going down the list leaves them at some point. (Contents that bring a
// name back to what its file holds, within one step, leave the file
// untouched instead: a reader or a kill sees it hold, throughout, what it
// holds before and after them. Across a power cut, bytes appended or
// written beside the pages may lag the pages by a step.) The first change
// that cannot be made ends it: that file and every change handed over
// after it stay unmade (their temporaries are removed, nothing is
// time-stamped), as though the writer had stopped there. At the first
// refusal for want of room (blocks or inodes, a full disk or a quota) the
// later temporaries are given up, and from that file on each file is
// written at once in its turn (a temporary, flushed, then renamed) after
// the files before it have freed their room: a run that a writer going one
// file at a time would finish, finishes.
//
// One writer by construction. While changes are handed over and not made,
// the producer goes on, and everything it does to the file system or
// learns from it comes after them, or cannot tell whether they are made.
// Every way it has, with the test that holds it to this (G: the whole-run
// tests of tests/sitegen/genrun_test.cpp, Q: this queue's own in
// tests/runtime/writequeue_test.cpp):
//  1. A call of the system boundary that names a file (open, stat, the
//     same-file question, a whole-file read, a removal, a rename): a
//     name with changes waiting is matched however its path is spelt (by
//     its folder's identity and its name) and the queue settles first; a
//     whole-file read gets a pending content without waiting (bytes
//     waiting for the file are written first).
//     Q TheBoundarySettlesForAPendingName; G APageMadeEarlierIsReadNewHoweverItsPathIsSpelt,
//     ThePagesAndTheLogFollowTheRun ("a template reads the log").
//  2. A read through a symbolic link: the link is followed to the name it
//     leads to (a relative target from the link's folder), also before that
//     file first exists. (A question about the name itself, which does not
//     follow a link there, does not read one. The run makes no links: a
//     name found to be none is asked once a run.)
//     G APageMadeEarlierIsReadNewHoweverItsPathIsSpelt.
//  3. A folder listing: a folder holding a name with changes waiting
//     settles the queue first. Q TheBoundarySettlesForAPendingName.
//  4. A change by name while a file is made or removed in the run's order
//     (WriteQueueMaking): an append is taken by the queue, once the file
//     could be opened to append now (else it is made now, after what
//     waits, and meets the refusal itself); any other (creating,
//     replacing, renaming, removing, time-stamping a file, opening one to
//     write or update, making or removing a folder) waits until the queue
//     is settled. Once a change could not be made, later changes are
//     dropped, or refused (ECANCELED).
//     G ARunEndsAtTheFirstFileThatCannotBePutInPlace ("a later template ...").
//  5. Writes through a file number opened earlier (by a template, or by
//     the variable script before the first page): a stream opened to write
//     or update a regular file is the boundary's own and unbuffered, and
//     each write is handed over when made, whenever the file was opened;
//     a read or a seek to the end through it settles what waits for its
//     file first. G ARunEndsAtTheFirstFileThatCannotBePutInPlace ("... a
//     file number"), TemplateStreamsAreOnTheDiskWhenTheCountsAreShown.
//  6. The file being made: its opening takes its turn before anything its
//     making hands over or changes (4, 5). In its turn the page's content
//     is put in place when handed over already; else (its making not over,
//     or made nothing) the file is asked whether it takes a file
//     (OsFilePlaceable, which answers as the placement would). A file that
//     cannot take it ends the run there, its making's changes unmade. A
//     step stops before the opening of the file still being made.
//     G ARunEndsAtTheFirstFileThatCannotBePutInPlace ("its own template"),
//     APageInAnotherUsersStickyFolderEndsTheRun.
//  7. A name handed over more than once: each content in its own turn (a
//     later content is compared with the one before it, not with the
//     file), but for contents that come back to what the file holds (the
//     type map of a rebuild, rewritten language by language), which leave
//     it untouched unless bytes are written into the name between them:
//     whether the name takes a file is asked in the turn of the first,
//     and a run that ends between gives it the content one writer would
//     have left. Q FilesTakeTheirPlaceInOrderOnlyWhenSettled;
//     G EveryContentTakesItsOwnTurnWhateverTheKill,
//     TwoNodesOfOnePageNameAreDecidedInTurn.
//  8. A removal in the run's order (the deletion box) is made as in 4.
//     G ARefusedTypeMapLeavesThePagesAfterItAsTheyWere.
//  9. Reads through a file number opened earlier: a file the run holds
//     open (a file number, an append's descriptor) is written into in its
//     turn, not replaced (10 below), and a read through the stream settles
//     what waits for its file first (5); any other file put in place is a
//     new file that takes the name, which no stream of the run reads.
//     G AFileOpenedBeforeItsPageIsWrittenHoldsTheNewPage.
// 10. What the run does outside a file's making: its log lines are
//     appends in the queue's order (4), dropped with the changes after a
//     failure, and written together up to the next change that alters a
//     file (a page kept, only given the time, alters none); the folders for a section's pages are made when the section
//     is met, so that its pages' temporaries have a folder (an empty
//     folder is all a reader could see of it early, and it is removed
//     again when a file before it fails); the sweep removes only
//     temporaries of processes that are gone; the current folder changes
//     only before and after a run. At the run's end the templates' streams
//     are flushed (file.h FileFlushAll), the queue settled and every file
//     system it changed flushed, before the counts are shown.
//
// A content is put at its name as a writer that opens the file for
// writing would meet it (OsPutPlan, ostemp.h): where that open is refused
// the run ends there; where the file may be written but not replaced, it
// is written into in its turn (not whole while written, nor across a power
// cut, as with such a writer); else it is replaced. G
// APageIsWrittenWhereItsWriterMayOpenIt. Where a replaced file differs
// from one written into, and why the replacement is kept there:
//  - streams opened earlier: one the run holds is written into instead
//    (9), so that it reads and writes the new file; one another process
//    holds keeps the old file, as a reader that opened a file before it
//    was replaced keeps what it opened;
//  - other hard links: another name of the file keeps the old content (a
//    sound mend: a hard-linked backup copy of the site stays a backup);
//  - who may write it: decided by the writer's question, asked of the
//    file (its permissions, attributes and the file system), never of the
//    temporary: a read-only page ends the run, as its writer's open would;
//  - owner, mode, ACLs and extended attributes: the new file gets the old
//    one's mode, and its owner and group where this process may give them
//    (a page kept private stays private); ACLs and extended attributes are
//    not copied (a file that needs them is best kept where the run does
//    not rewrite it);
//  - a symbolic link at its name: replaced by the page, never written
//    through (no write follows a link), also where the writer's open would
//    follow it.
//
// Only the producer calls these.
#pragma once
#include <string>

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
  std::string path;  // bytes that could not be written: their file's path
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
// a failure the file is dropped at once. A provisional content is one that
// a later content of its name is to replace in this run (a type map
// rewritten language by language): in its turn the name is asked whether
// it takes a file, and the content is held over, put in place only should
// the run end (or the queue be settled) before that later one; so a
// reader, a kill or a power cut never sees it when the later one brings
// the name back to what it held.
void WriteQueuePut(StrSlice path, char* data, u32 len, bool provisional = false);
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
