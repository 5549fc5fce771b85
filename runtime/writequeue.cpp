#include "runtime/writequeue.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/error.h"
#include "runtime/osfile.h"
#include "runtime/osproc.h"
#include "runtime/ossync.h"
#include "runtime/ostemp.h"

namespace vk {
namespace {

// Writing a new file is mostly the system's work on the folder and the
// inode, which goes faster from several threads; a few more than this gain
// nothing.
constexpr u32 kMaxWriters = 6;
// Contents held for files not in place, at most: past it the queue
// settles, so that memory and the temporaries on the disk stay bounded.
constexpr u64 kHeldMax = u64{64} << 20;
// The producer wakes a writer once this many jobs wait to be started (or
// when it settles); a writer that takes a job while more wait wakes the
// next. Waking a thread is a system call, which the producer then makes
// once a batch instead of once a file.
constexpr u32 kWakeBatch = 8;
// The changes handed over are made in steps while the run goes on: a step
// once the oldest change waiting is this old, or once this many files'
// contents wait, whichever comes first. Each step flushes its
// temporaries once per file system, so a step is large enough that the
// flushes cost little, and soon enough that a reader (and the log) sees
// the run go on.
constexpr i64 kStepAgeMs = 250;
constexpr u32 kStepFiles = 256;

enum : u8 {
  kJobQueued,   // to be written: into a temporary, or at once in its turn after want of room
  kJobWriting,  // a thread is writing it
  kJobWritten,  // its temporary is whole
  kJobKept,     // the file holds the content already
  kJobFailed,   // its temporary could not be written
  kJobReady,    // a change that is no content: nothing to write ahead of its turn
  kJobSettled,  // in place, kept, made, failed or dropped: rc tells
};

struct Job {
  std::string path;    // library form
  std::string folder;  // its folder ("" for a bare name)
  char* data;          // a content, or the bytes to append or write
  u32 len;
  u32 number;  // in the order handed over
  u8 kind;     // kChange...
  u8 state;
  // Its content is what the file holds while earlier contents of its name
  // wait: the name comes back to where it was (see PlaceAll).
  bool back;
  bool log;  // an append to the run's log
  bool provisional;  // a content a later one of its name is to replace (WriteQueuePut)
  OsPutPlan plan;    // a content: how it is put at its name (ostemp.h)
  u16 rc;
  int err;
  OsTemp temp;
  u32 content;        // an opening: the job of its file's content, 0 until handed over
  OsStream* stream;   // bytes: the stream they were written through (held)
  u64 pos;            // bytes: where in the file
  i64 born;           // when it was handed over (ms), for the steps
};

// A provisional content held over (see PlaceAll): not in place, and put
// there only should the run end before a later content of its name.
struct HeldOver {
  std::string path;
  std::string folder;
  char* data;  // a copy, released with it
  u32 len;
  u8 state;    // kJobWritten (its temporary is whole), kJobKept, or kJobQueued (to be written when placed)
  OsTemp temp;
};
// The index `latest` gives a name whose newest content is held over.
constexpr u32 kHeldIndex = 0;

// An old file that a swap left under a temporary's name, to be removed.
struct Drop {
  std::string path;
  OsTemp temp;
};

// A folder that holds files not in place: how many, and what it is (known
// once a call spelled otherwise asks about it).
struct PendingFolder {
  u32 files;
  bool known;
  u64 device;
  u64 inode;
};

// Jobs are numbered from 1 in the order handed over; jobs [first, first +
// jobs.size()) are not taken yet, and those up to settled are settled.
// References to jobs stay valid while they are in the deque (it only grows
// at the back and shrinks at the front), so a thread works on its job
// without the lock.
struct Queue {
  std::mutex m;
  std::condition_variable work;  // for the writers: a job to write or a file to drop
  std::condition_variable done;  // for the producer: a job written, a file dropped
  std::deque<Job> jobs;
  u32 first = 1;
  u32 next = 1;     // no job before this one waits to be written
  u32 settled = 0;
  u32 writing = 0;  // jobs being written
  std::vector<Drop> drops;
  size_t drop_next = 0;
  u32 dropping = 0;  // drops being done
  u32 writers = 0;   // threads started (they live as long as the process)
  u32 most = 1;      // writer threads this run may use; 0 for none
  u32 idle = 0;      // writers waiting for work
  u32 thread_jobs = 0;  // jobs the writer threads wrote this run
  bool failed = false;
  bool failure_taken = false;  // the producer has taken the failure's outcome: its run has ended
  bool settling = false;  // the producer makes the changes itself: its hooks keep out
  bool stepping = false;  // changes are being made (by the producer or a writer)
  u32 step_to = 0;        // a writer is to make the changes before this one
  bool asking = false;  // the queue asks the boundary itself: the hooks keep out
  bool making = false;  // the producer makes a file, or removes one (WriteQueueMaking)
  u32 opening = 0;      // the opening of the file being made, while its content is not handed over
  u32 contents = 0;     // contents handed over and not settled
  std::string log;      // the run's log
  bool log_lost = false;
  int log_lost_err = 0;
  std::unordered_set<std::string> appendable;  // names an append was found able to open
  std::unordered_set<std::string> no_links;    // names found to be no symbolic link
  OsAppender appender = kOsAppenderNone;  // used by whoever makes the changes, one at a time
  std::string joined;                     // appends in a row, joined for one write
  std::string log_out;                    // the log's lines made in their turn, not written yet
  std::vector<HeldOver> held_over;
  // Want of room was met at job `serial_from`: from it on, every file is
  // written at once in its turn, one at a time, as a writer without
  // temporaries to spare would.
  bool serial = false;
  u32 serial_from = 0;
  u64 held = 0;
  std::unordered_map<std::string, u32> latest;           // path -> its latest job not settled
  std::unordered_map<std::string, PendingFolder> folders;  // folder -> its files not settled
  std::unordered_map<std::string, u32> names;            // last step of a path in `latest` -> how many
  std::thread::id producer;
};

// Made on first use and never destroyed: writers sleep on it until the
// process ends. A child process made by fork has none of the writers: it
// starts a queue of its own.
Queue* g_queue = nullptr;

void ForgetQueue() { g_queue = nullptr; }

Queue* Get() {
  if (!g_queue) {
    static const bool watched = pthread_atfork(nullptr, nullptr, ForgetQueue) == 0;
    (void)watched;
    g_queue = new Queue;
  }
  return g_queue;
}

u32 End(const Queue* q) { return q->first + static_cast<u32>(q->jobs.size()); }
Job& At(Queue* q, u32 n) { return q->jobs[n - q->first]; }
StrSlice Sl(const std::string& s) { return StrMake(s.data(), static_cast<u32>(s.size())); }

// Where the last step of a library path begins.
size_t StepAt(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? 0 : cut + 1;
}
// The folder part of a library path ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t at = StepAt(path);
  return at == 0 ? std::string() : path.substr(0, at - 1);
}
std::string StepOf(const std::string& path) { return path.substr(StepAt(path)); }

// Whether writer threads may take jobs now: not when the run may use none,
// nor once want of room has made the run write one file at a time.
bool ThreadsServe(const Queue* q) { return q->most > 0 && !q->serial; }

// The next job before limit that waits to be written, now being written;
// null when none (or, after want of room, when none is to be written ahead
// of its turn).
Job* NextQueued(Queue* q, u32 limit) {
  if (q->serial) return nullptr;
  if (q->next < q->first) q->next = q->first;
  while (q->next < limit && At(q, q->next).state != kJobQueued) ++q->next;
  if (q->next >= limit) return nullptr;
  Job* job = &At(q, q->next++);
  job->state = kJobWriting;
  ++q->writing;
  return job;
}

// Writes the job's temporary; called without the lock, and finished under
// it. The system's first refusal for want of room makes the run write one
// file at a time from that job on.
void WriteJob(Queue* q, Job* job, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const u16 rc = OsTempWrite(Sl(job->path), job->data, job->len, false, &job->temp);
  const int err = rc ? OsLastError() : 0;
  lock.lock();
  job->rc = rc;
  job->err = err;
  job->state = rc ? kJobFailed : kJobWritten;
  if (OsNoRoom(rc) && (!q->serial || job->number < q->serial_from)) {
    q->serial = true;
    q->serial_from = job->number;
  }
  --q->writing;
  q->done.notify_all();
}

// Removes the next old file waiting; false when none waits.
bool DropOne(Queue* q, std::unique_lock<std::mutex>& lock) {
  if (q->drop_next == q->drops.size()) return false;
  const Drop& d = q->drops[q->drop_next++];
  ++q->dropping;
  const std::string path = d.path;
  const OsTemp temp = d.temp;
  lock.unlock();
  OsTempDrop(Sl(path), temp);
  lock.lock();
  --q->dropping;
  q->done.notify_all();
  return true;
}

// Removes every old file left by a swap, with the writers' help, and waits
// until all are gone.
void WaitDrops(Queue* q, std::unique_lock<std::mutex>& lock) {
  q->work.notify_all();
  for (;;) {
    while (DropOne(q, lock)) {
    }
    if (q->dropping == 0 && q->drop_next == q->drops.size()) break;
    q->done.wait(lock);
  }
  q->drops.clear();
  q->drop_next = 0;
}

// Replaces the job's file at once, durable before it takes its place (as
// OsFileReplace does): a file in its turn after want of room, or a kept
// file whose time cannot be set (it is then replaced, as a changed file
// would be). The old files swapped out so far are removed first, for
// their room.
u16 PlaceNow(Queue* q, Job& job, std::unique_lock<std::mutex>& lock) {
  if (job.plan.how == kOsPutRefused) {
    job.err = job.plan.err;
    return kOsOpenFailed;
  }
  WaitDrops(q, lock);
  lock.unlock();
  const u16 rc = job.plan.how == kOsPutInPlace ? OsFileRewrite(Sl(job.path), job.data, job.len)
                                               : OsFileReplace(Sl(job.path), job.data, job.len);
  job.err = rc ? OsLastError() : 0;
  lock.lock();
  return rc;
}

// Removes the temporary of a job: with later, among the old files (by the
// writers, before the run's flush), else at once (the run may remove the
// folder it is in).
void DropTemp(Queue* q, const Job& job, bool later, std::unique_lock<std::mutex>& lock) {
  if (later) {
    q->drops.push_back(Drop{job.path, job.temp});
    if (q->idle > 0 && ThreadsServe(q)) q->work.notify_one();
    return;
  }
  lock.unlock();
  OsTempDrop(Sl(job.path), job.temp);
  lock.lock();
}

// Puts job n in place, under the lock: 0, or its failure.
u16 PlaceJob(Queue* q, Job& job, std::unique_lock<std::mutex>& lock) {
  const StrSlice path = Sl(job.path);
  if (job.plan.how == kOsPutRefused) return PlaceNow(q, job, lock);
  if (job.state == kJobKept) {
    lock.unlock();
    const u16 rc = OsFileTouch(path);
    lock.lock();
    return rc == 0 ? 0 : PlaceNow(q, job, lock);
  }
  // Written in place (or refused) in its turn; or at once after want of room.
  if (job.state == kJobQueued || job.state == kJobReady) return PlaceNow(q, job, lock);
  if (job.state == kJobFailed) return job.rc;
  bool swapped = false;
  lock.unlock();
  const u16 rc = OsTempPlace(path, &job.temp, &swapped);
  job.err = rc ? OsLastError() : 0;
  lock.lock();
  if (rc == 0 && swapped) DropTemp(q, job, true, lock);  // the old file, under the temporary's name
  return rc;
}

// A change at path (its newest being index, or kHeldIndex for a content
// held over) is among the names and folders with changes waiting.
void Remember(Queue* q, const std::string& path, const std::string& folder, u32 index) {
  if (q->latest.count(path) == 0) ++q->names[StepOf(path)];
  q->latest[path] = index;
  ++q->folders.try_emplace(folder, PendingFolder{0, false, 0, 0}).first->second.files;
}
// The change at path numbered index is no longer waiting: the name leaves
// them when it was its newest.
void Forget(Queue* q, const std::string& path, const std::string& folder, u32 index) {
  auto latest = q->latest.find(path);
  if (latest != q->latest.end() && latest->second == index) {
    q->latest.erase(latest);
    auto name = q->names.find(StepOf(path));
    if (name != q->names.end() && --name->second == 0) q->names.erase(name);
  }
  auto pending = q->folders.find(folder);
  if (pending != q->folders.end() && --pending->second.files == 0) q->folders.erase(pending);
}

// Job n is settled with rc: it leaves the names and folders not in place.
void Finish(Queue* q, u32 n, u16 rc) {
  Job& job = At(q, n);
  job.rc = rc;
  if (rc == kWriteDropped) job.err = 0;
  job.state = kJobSettled;
  if (job.kind == kChangeOpen) return;  // an opening holds no name
  if (job.kind == kChangeContent) --q->contents;
  Forget(q, job.path, job.folder, n);
}

HeldOver* FindHeld(Queue* q, const std::string& path) {
  for (HeldOver& h : q->held_over)
    if (h.path == path) return &h;
  return nullptr;
}

// Forgets what is held over for a name (a later content of it replaces
// it): its temporary is removed.
void DropHeld(Queue* q, HeldOver* h, std::unique_lock<std::mutex>& lock) {
  const HeldOver gone = *h;
  q->held_over.erase(q->held_over.begin() + (h - q->held_over.data()));
  Forget(q, gone.path, gone.folder, kHeldIndex);
  lock.unlock();
  if (gone.state == kJobWritten) OsTempDrop(Sl(gone.path), gone.temp);
  OsMemFree(gone.data);
  lock.lock();
}

// Job n, a provisional content, in its turn: whether its name takes a file
// is asked now, where one writer would have met a refusal (once for the
// first held over), and the content is held over in place of the one
// before it. True when handled: held over (n is finished) or refused (*rc).
bool HoldOver(Queue* q, Job& job, u32 n, std::unique_lock<std::mutex>& lock, u16* rc) {
  if (job.plan.how != kOsPutReplace) return false;  // written (or refused) in its turn
  HeldOver* before = FindHeld(q, job.path);
  if (!before) {
    lock.unlock();
    *rc = OsFilePlaceable(Sl(job.path));
    job.err = *rc ? OsLastError() : 0;
    lock.lock();
    if (*rc) return true;
  }
  char* copy = static_cast<char*>(std::malloc(job.len ? job.len : 1u));
  if (!copy) return false;  // placed in its turn instead
  std::memcpy(copy, job.data, job.len);
  if (before) DropHeld(q, before, lock);
  q->held_over.push_back(HeldOver{job.path, job.folder, copy, job.len, job.state, job.temp});
  job.state = kJobReady;  // the temporary is the held-over content's now
  Finish(q, n, 0);
  // The name stays among those with a content waiting (a later one may
  // already be its newest).
  if (q->latest.count(job.path)) {
    ++q->folders.try_emplace(job.folder, PendingFolder{0, false, 0, 0}).first->second.files;
  } else {
    Remember(q, job.path, job.folder, kHeldIndex);
  }
  *rc = 0;
  return true;
}

// Puts every content held over in place: the run ended before the
// contents that were to replace them (or the producer settles the queue).
// A refusal now, after the name was found to take a file in its turn,
// leaves the file as it was.
void PlaceHeldOvers(Queue* q, std::unique_lock<std::mutex>& lock) {
  while (!q->held_over.empty()) {
    const HeldOver h = q->held_over.front();
    q->held_over.erase(q->held_over.begin());
    Forget(q, h.path, h.folder, kHeldIndex);
    WaitDrops(q, lock);
    lock.unlock();
    bool swapped = false;
    OsTemp temp = h.temp;
    if (h.state == kJobWritten) {
      if (OsTempPlace(Sl(h.path), &temp, &swapped) == 0 && swapped) OsTempDrop(Sl(h.path), temp);
    } else if (h.state != kJobKept || OsFileTouch(Sl(h.path)) != 0) {
      (void)OsFileReplace(Sl(h.path), h.data, h.len);
    }
    OsMemFree(h.data);
    lock.lock();
  }
}

// The runs of contents of one name in [from, end) that bring it back to
// what its file holds: every job of the name since its first here (or
// since the last such run) up to a job `back`. The jobs before the back
// one are marked passed (their content is never put in place), and the
// back one keeps the file as it is (only its time is set, in its turn). A
// run with a content that could not be written is left alone: one writer
// would have met that failure in its turn.
std::vector<bool> PassedRuns(Queue* q, u32 from, u32 end, std::unique_lock<std::mutex>& lock) {
  std::vector<bool> passed(end - from, false);
  // Only the names some content brings back (a type map, mostly none).
  std::unordered_map<std::string, std::vector<u32>> runs;
  for (u32 n = from; n < end; ++n)
    if (At(q, n).back) runs.try_emplace(At(q, n).path);
  // Bytes written into a name between its contents make it hold what no
  // content says: each content then takes its turn.
  for (u32 n = from; n < end && !runs.empty(); ++n)
    if (At(q, n).kind == kChangeAppend || At(q, n).kind == kChangeBytes) runs.erase(At(q, n).path);
  if (runs.empty()) return passed;
  for (u32 n = from; n < end; ++n) {
    Job& job = At(q, n);
    if (job.kind != kChangeContent) continue;
    const auto named = runs.find(job.path);
    if (named == runs.end()) continue;
    std::vector<u32>& run = named->second;
    if (!job.back) {
      run.push_back(n);
      continue;
    }
    const bool whole = std::all_of(run.begin(), run.end(), [q](u32 m) {
      return At(q, m).state == kJobWritten || At(q, m).state == kJobKept;
    });
    if (whole && (job.state == kJobWritten || job.state == kJobKept)) {
      for (u32 m : run) passed[m - from] = true;
      if (job.state == kJobWritten) DropTemp(q, job, true, lock);
      job.state = kJobKept;
    }
    run.clear();
  }
  return passed;
}

// Puts jobs [from, end) in place in order, under the lock, each content in
// its own turn, a name handed over more than once too: at every moment the
// files hold what one writer going down the list would have left at some
// point of it, and the first file that cannot be put in place ends it
// there; every later file is dropped.
//
// One exception, which no reader and no kill can tell: a name whose
// contents here come back to what its file holds (a type map rewritten
// language by language into what it was) keeps its file untouched
// throughout, the file holding before, during and after the contents'
// turns what it holds at their end. Whether the name takes a file is asked
// in the turn of the first of them, where one writer would have met a
// refusal; should the run end at a file between, the name gets the content
// one writer would have left there.
u16 Appends(Queue* q, u32 n, u32 last, std::unique_lock<std::mutex>& lock);
bool Quiet(Queue* q, const Job& job, u32 from, u32 end);
void FlushLog(Queue* q, std::unique_lock<std::mutex>& lock);
u16 Opening(Queue* q, Job& job, const std::vector<bool>& passed, u32 from, u32 end,
            std::unique_lock<std::mutex>& lock);

void PlaceAll(Queue* q, u32 from, u32 end, std::unique_lock<std::mutex>& lock) {
  const std::vector<bool> passed = PassedRuns(q, from, end, lock);
  std::vector<u32> open;  // the latest passed job of each name whose run goes on, in order of the runs
  for (u32 n = from; n < end; ++n) {
    Job& job = At(q, n);
    if (job.state == kJobSettled) continue;  // a content put in place at its file's opening
    if (q->failed) {
      if (job.state == kJobWritten) DropTemp(q, job, false, lock);
      Finish(q, n, kWriteDropped);
      continue;
    }
    if (job.kind == kChangeAppend && job.log) {
      // The log's lines go out in one write with those that follow them,
      // before the next change that alters a file (a page kept, only given
      // the time, alters none).
      q->log_out.append(job.data, job.len);
      Finish(q, n, 0);
      continue;
    }
    if (!Quiet(q, job, from, end)) FlushLog(q, lock);
    u16 rc = 0;
    if (job.kind == kChangeAppend) {
      // Appends to one name in a row go out in one write.
      u32 last = n;
      while (last + 1 < end && At(q, last + 1).kind == kChangeAppend && At(q, last + 1).path == job.path) ++last;
      rc = Appends(q, n, last, lock);
      if (rc == 0) {
        for (u32 m = n; m <= last; ++m) Finish(q, m, 0);
        n = last;
        continue;
      }
    } else if (job.kind == kChangeBytes) {
      lock.unlock();
      rc = OsStreamWriteAt(job.stream, job.pos, job.data, job.len);
      job.err = rc ? OsLastError() : 0;
      lock.lock();
    } else if (job.kind == kChangeOpen) {
      rc = Opening(q, job, passed, from, end, lock);
    } else if (job.provisional && job.state != kJobFailed && HoldOver(q, job, n, lock, &rc)) {
      if (rc == 0) continue;
    } else {
      if (HeldOver* h = FindHeld(q, job.path)) {
        // A later content of a name held over: the one held over is never
        // put in place, and one that brings the name back to what its file
        // holds leaves the file as it is.
        if (job.back && (job.state == kJobWritten || job.state == kJobKept)) {
          if (job.state == kJobWritten) DropTemp(q, job, true, lock);
          job.state = kJobKept;
        }
        DropHeld(q, h, lock);
      }
      const auto run = std::find_if(open.begin(), open.end(), [&](u32 m) { return At(q, m).path == job.path; });
      if (passed[n - from]) {
        if (run == open.end()) {
          lock.unlock();
          rc = OsFilePlaceable(Sl(job.path));
          job.err = rc ? OsLastError() : 0;
          lock.lock();
        }
        if (job.state == kJobWritten) DropTemp(q, job, rc == 0, lock);
        if (rc == 0) {
          if (run == open.end()) {
            open.push_back(n);
          } else {
            *run = n;
          }
          Finish(q, n, 0);
          continue;
        }
      } else {
        if (run != open.end()) open.erase(run);  // its back job: the run is over
        rc = PlaceJob(q, job, lock);
      }
    }
    if (rc == 0) {
      Finish(q, n, 0);
      continue;
    }
    // The run ends here; the names whose runs go on get the content each
    // would hold here.
    FlushLog(q, lock);
    q->failed = true;
    Finish(q, n, rc);
    for (u32 m : open) {
      Job& held = At(q, m);
      if (const u16 put = PlaceNow(q, held, lock)) held.rc = put;
    }
    PlaceHeldOvers(q, lock);
  }
  FlushLog(q, lock);
}

// True when making job alters no file: a page kept, only given the time,
// in its opening's turn or its own. The log's lines before it may go out
// after it.
bool Quiet(Queue* q, const Job& job, u32 from, u32 end) {
  const Job* content = &job;
  if (job.kind == kChangeOpen) {
    if (job.content < from || job.content >= end) return false;
    content = &At(q, job.content);
  }
  return content->kind == kChangeContent && content->state == kJobKept && content->plan.how != kOsPutRefused &&
         !content->provisional;
}

// Writes the log's lines made so far, in one write; lines the log cannot
// take are lost (LogLost), and end nothing.
void FlushLog(Queue* q, std::unique_lock<std::mutex>& lock) {
  if (q->log_out.empty()) return;
  std::string out;
  out.swap(q->log_out);
  lock.unlock();
  const u16 rc = OsFileAppendOnce(&q->appender, Sl(q->log), out.data(), static_cast<u32>(out.size()));
  const int err = rc ? OsLastError() : 0;
  lock.lock();
  if (rc && !q->log_lost) {
    q->log_lost = true;
    q->log_lost_err = err;
  }
}

// Appends the bytes of jobs n to last (one name's, in a row) in one write:
// 0, or the failure with the first job's err set.
u16 Appends(Queue* q, u32 n, u32 last, std::unique_lock<std::mutex>& lock) {
  Job& first = At(q, n);
  const char* data = first.data;
  u32 len = first.len;
  if (last > n) {
    q->joined.clear();
    for (u32 m = n; m <= last; ++m) q->joined.append(At(q, m).data, At(q, m).len);
    data = q->joined.data();
    len = static_cast<u32>(q->joined.size());
  }
  lock.unlock();
  const u16 rc = OsFileAppendOnce(&q->appender, Sl(first.path), data, len);
  first.err = rc ? OsLastError() : 0;
  lock.lock();
  return rc;
}

// The opening of a file being made, in its turn: whether its file takes a
// file, as a writer that opens its file before making it meets a refusal
// there, before anything of the making. When the content is handed over
// already (and takes no part in a name's coming back), putting it in place
// is the answer: the file is new from its opening on, as though written at
// once. Else the file is asked (its making is not over, or made nothing).
u16 Opening(Queue* q, Job& job, const std::vector<bool>& passed, u32 from, u32 end,
            std::unique_lock<std::mutex>& lock) {
  const u32 c = job.content;
  if (c >= from && c < end && !passed[c - from] && !At(q, c).back && At(q, c).state != kJobSettled) {
    Job& content = At(q, c);
    const u16 rc = PlaceJob(q, content, lock);
    if (rc == 0) {
      Finish(q, c, 0);
      return 0;
    }
    job.err = content.err;
    Finish(q, c, kWriteDropped);
    return rc;
  }
  WaitDrops(q, lock);  // the old files given up first free their room
  lock.unlock();
  const u16 rc = OsFilePlaceable(Sl(job.path));
  job.err = rc ? OsLastError() : 0;
  lock.lock();
  return rc;
}

void Writer(void* arg);

// Starts a writer while the jobs waiting outnumber them, up to the most the
// run may use. A thread the system refuses stops the trying: the run goes
// on with the writers it has, or writes on its own thread.
void MoreWriters(Queue* q) {
  const u32 waiting = End(q) - q->next;
  if (q->writers >= q->most || (q->writers > 0 && q->writers > waiting)) return;
  if (OsThreadStart(Writer, q)) {
    ++q->writers;
  } else {
    q->most = q->writers;
  }
}

// The folder of a pending file: what it is, found out once.
bool FolderId(PendingFolder* f, const std::string& folder) {
  if (!f->known) f->known = OsFileIdOf(Sl(folder), &f->device, &f->inode);
  return f->known;
}

// The pending file that path names, however it is spelt (relative,
// absolute, with '/' or '\'): the same last step in a folder that is the
// same folder (file system and inode). Under the lock; key gets its path
// as handed over. False when none.
bool FindName(Queue* q, const std::string& path, std::string* key) {
  if (q->latest.count(path)) {
    *key = path;
    return true;
  }
  const std::string step = StepOf(path);
  if (q->names.count(step) == 0) return false;
  u64 device = 0;
  u64 inode = 0;
  if (!OsFileIdOf(Sl(FolderOf(path)), &device, &inode)) return false;
  for (auto& [folder, f] : q->folders) {
    if (!FolderId(&f, folder) || f.device != device || f.inode != inode) continue;
    const std::string there = folder.empty() ? step : folder + '\\' + step;
    if (q->latest.count(there)) {
      *key = there;
      return true;
    }
    // The producer may have spelt the folder with '/'.
    const std::string slash = folder.empty() ? step : folder + '/' + step;
    if (q->latest.count(slash)) {
      *key = slash;
      return true;
    }
  }
  return false;
}

// The links one path may go through, as the system allows.
constexpr int kMostLinks = 40;

// As FindName; with follow, a symbolic link at the name leads on to the
// name it points at (and so on), as a call that reads through it would
// reach: a link to a pending file finds it, even before that file exists.
// A name the queue will put a file at is that file, link or not. (A link
// among the folders is followed by the folder's identity.)
bool FindPending(Queue* q, StrSlice path, bool follow, std::string* key) {
  std::string at(path.ptr ? path.ptr : "", path.len);
  char target[kOsPathMax];
  for (int links = 0;; ++links) {
    if (FindName(q, at, key)) return true;
    if (!follow || links == kMostLinks) return false;
    // The run makes no links: a name found to be none (the frame page, read
    // once a page) is asked once a run.
    if (q->no_links.count(at)) return false;
    const u32 len = OsLinkTarget(Sl(at), target, sizeof target);
    if (len == 0) {
      q->no_links.insert(at);
      return false;
    }
    // A relative target is taken from the link's folder, as the system
    // takes it.
    const size_t from = target[0] == '\\' ? 0 : StepAt(at);
    at.replace(from, std::string::npos, target, len);
  }
}

// True when folder (a listing's) holds a file not in place, however spelt.
bool FolderPending(Queue* q, StrSlice folder) {
  const std::string key(folder.ptr ? folder.ptr : "", folder.len);
  if (q->folders.count(key)) return true;
  u64 device = 0;
  u64 inode = 0;
  if (q->folders.empty() || !OsFileIdOf(folder, &device, &inode)) return false;
  for (auto& [name, f] : q->folders)
    if (FolderId(&f, name) && f.device == device && f.inode == inode) return true;
  return false;
}

i64 NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// True when a job in [from, end) is being written.
bool WritingIn(Queue* q, u32 from, u32 end) {
  if (q->writing == 0) return false;
  for (u32 n = from; n < end; ++n)
    if (At(q, n).state == kJobWriting) return true;
  return false;
}

// Makes the changes [from, end) in order, under the lock, by whoever runs
// it (stepping is set): their contents are written (what no writer has
// started is written here), flushed, and then each change is made in its
// turn (PlaceAll).
void Step(Queue* q, u32 from, u32 end, std::unique_lock<std::mutex>& lock) {
  if (ThreadsServe(q)) q->work.notify_all();
  while (Job* job = NextQueued(q, end)) WriteJob(q, job, lock);
  q->done.wait(lock, [&] { return !WritingIn(q, from, end); });

  // After want of room, the temporaries of the files from there on are
  // given up, so that each of those is written in its turn into the room
  // the files before it leave.
  if (q->serial) {
    for (u32 n = std::max(from, q->serial_from); n < end; ++n) {
      Job& job = At(q, n);
      if (job.state == kJobWritten) DropTemp(q, job, false, lock);
      if (job.state == kJobWritten || (job.state == kJobFailed && OsNoRoom(job.rc))) job.state = kJobQueued;
    }
  }

  // Every temporary reaches the disk before any takes its file's place, so
  // that a file holds its old or its new content whenever the power goes:
  // one flush for each file system the temporaries are on. A flush that
  // fails fails the first file there.
  std::vector<u64> flushed;
  for (u32 n = from; n < end; ++n) {
    Job& job = At(q, n);
    if (job.state != kJobWritten) continue;
    bool seen = false;
    for (u64 d : flushed) seen = seen || d == job.temp.device;
    if (seen) continue;
    flushed.push_back(job.temp.device);
    lock.unlock();
    const u16 rc = OsSyncDevice(job.temp.device);
    const int err = rc ? OsLastError() : 0;
    lock.lock();
    if (rc) {
      OsTempDrop(Sl(job.path), job.temp);
      job.state = kJobFailed;
      job.rc = kFailed;
      job.err = err;
    }
  }
  PlaceAll(q, from, end, lock);
  q->settled = end - 1;
  // The files appended to are let go: the run may remove or rename them.
  lock.unlock();
  OsAppenderEnd(&q->appender);
  lock.lock();
}

// Asks for a step when one is due (see kStepAgeMs): true when asked.
bool WantStep(Queue* q) {
  if (q->stepping || q->step_to != 0 || q->settled + 1 >= End(q)) return false;
  if (q->contents < kStepFiles && NowMs() - At(q, q->settled + 1).born < kStepAgeMs) return false;
  q->step_to = End(q);
  return true;
}

// Makes the step asked for, up to the opening of the file being made (its
// making goes on: the opening takes its turn when the content is handed
// over). by_producer: the producer runs it itself (its hooks keep out).
void RunStep(Queue* q, std::unique_lock<std::mutex>& lock, bool by_producer) {
  const u32 from = q->settled + 1;
  u32 end = q->step_to;
  if (q->opening >= from && q->opening < end) end = q->opening;
  q->step_to = 0;
  if (end <= from) return;
  q->stepping = true;
  q->settling = by_producer;
  Step(q, from, end, lock);
  q->stepping = false;
  q->settling = false;
  q->done.notify_all();
}

// After a change is handed over: a step that is due is made by a writer,
// or by the producer when there is none to make it.
void MaybeStep(Queue* q, std::unique_lock<std::mutex>& lock) {
  if (!WantStep(q)) return;
  if (ThreadsServe(q) && q->writers > 0) {
    q->work.notify_one();
  } else {
    RunStep(q, lock, true);
  }
}

void Writer(void* arg) {
  Queue* q = static_cast<Queue*>(arg);
  std::unique_lock<std::mutex> lock(q->m);
  for (;;) {
    if (q->step_to != 0 && !q->stepping && ThreadsServe(q)) {
      RunStep(q, lock, false);
      continue;
    }
    if (ThreadsServe(q)) {
      if (Job* job = NextQueued(q, End(q))) {
        if (q->idle > 0 && q->next < End(q)) q->work.notify_one();
        ++q->thread_jobs;
        WriteJob(q, job, lock);
        continue;
      }
      if (DropOne(q, lock)) continue;
    }
    // While changes wait, a writer looks again when the oldest may have
    // come of age, so that a step is made while the producer is busy.
    ++q->idle;
    if (ThreadsServe(q) && q->settled + 1 < End(q)) {
      q->work.wait_for(lock, std::chrono::milliseconds(kStepAgeMs));
    } else {
      q->work.wait(lock);
    }
    --q->idle;
    (void)WantStep(q);
  }
}

// A new change of kind at path, numbered next, with data (len bytes).
Job NewJob(Queue* q, u8 kind, StrSlice path, char* data, u32 len) {
  Job job{};
  job.path.assign(path.ptr ? path.ptr : "", path.len);
  job.folder = FolderOf(job.path);
  job.data = data;
  job.len = len;
  job.number = End(q);
  job.kind = kind;
  job.born = NowMs();
  return job;
}

// A change that is no file's content, handed over by the producer: bytes
// (copied) to append to path, or to write through stream at pos. Under the
// lock. False when no memory could be had for the copy.
bool AddChange(Queue* q, u8 kind, StrSlice path, const void* data, u32 len, OsStream* stream, u64 pos) {
  char* copy = static_cast<char*>(std::malloc(len ? len : 1u));
  if (!copy) return false;
  std::memcpy(copy, data, len);
  Job job = NewJob(q, kind, path, copy, len);
  job.state = kJobReady;
  job.log = kind == kChangeAppend && job.path == q->log;
  job.stream = stream;
  job.pos = pos;
  if (stream) OsStreamHold(stream);
  q->jobs.push_back(std::move(job));
  const u32 n = End(q) - 1;
  q->held += len;
  Remember(q, At(q, n).path, At(q, n).folder, n);
  return true;
}

// Whether the producer's change of kind (appended bytes, a stream's
// bytes) is for the queue: 1 to hand it over, 0 to make it now (nothing
// waits before it, or the producer makes the changes itself), -1 to drop
// it (a change before it could not be made, and the run has not yet
// learnt that it ended there: one writer never came this far).
int ChangeFor(Queue* q) {
  if (q->settling || std::this_thread::get_id() != q->producer) return 0;
  if (q->failed) return q->failure_taken ? 0 : -1;
  return q->settled + 1 < End(q) ? 1 : 0;
}

// An append by name: taken when changes wait before it, once an append
// could open the file now (as one made now would find out); one that
// could not is made now, after what waits, and meets the refusal itself.
bool AppendHook(StrSlice path, const void* data, u32 len) {
  Queue* q = g_queue;
  if (!q) return false;
  std::unique_lock<std::mutex> lock(q->m);
  const int take = ChangeFor(q);
  if (take <= 0) return take < 0;
  const bool log = q->log.size() == path.len && std::memcmp(q->log.data(), path.ptr, path.len) == 0;
  const std::string name(log ? "" : std::string(path.ptr, path.len));
  if (!log && q->appendable.count(name) == 0) {
    lock.unlock();
    const bool can = OsFileAppendable(path);
    lock.lock();
    if (!can) return false;
    q->appendable.insert(name);
  }
  if (!AddChange(q, kChangeAppend, path, data, len, nullptr, 0)) return false;
  MaybeStep(q, lock);
  return true;
}

// The bytes a boundary stream writes into its file, opened before.
bool BytesHook(OsStream* stream, StrSlice path, u64 pos, const void* data, u32 len) {
  Queue* q = g_queue;
  if (!q) return false;
  std::unique_lock<std::mutex> lock(q->m);
  const int take = ChangeFor(q);
  if (take <= 0) return take < 0;
  if (!AddChange(q, kChangeBytes, path, data, len, stream, pos)) return false;
  MaybeStep(q, lock);
  return true;
}

// Settles the queue when the producer is about to touch a file, or list a
// folder, whose changes are not made yet.
void SettleHook(StrSlice path, u8 how) {
  Queue* q = g_queue;
  if (!q) return;
  {
    std::lock_guard<std::mutex> lock(q->m);
    if (q->settling || q->asking || (q->settled + 1 >= End(q) && q->held_over.empty()) ||
        std::this_thread::get_id() != q->producer) {
      return;
    }
    std::string key;
    if (how == kOsListing ? !FolderPending(q, path) : !FindPending(q, path, how == kOsThrough, &key)) return;
  }
  WriteQueueSettle();
}

// Before the producer changes the file system other than through the queue
// while it makes a file: the change is part of that file's making, which
// comes after every change handed over (they are made first, the file's
// opening among them). When one of them could not be made, the run has
// ended before this change, which is then not made (false). Outside a
// file's making (the run's own folders) nothing is settled for it.
bool ChangeHook() {
  Queue* q = g_queue;
  if (!q) return true;
  {
    std::lock_guard<std::mutex> lock(q->m);
    if (q->settling || !q->making || std::this_thread::get_id() != q->producer) return true;
    if (q->failed) return false;
    if (q->settled + 1 >= End(q)) return true;
  }
  WriteQueueSettle();
  std::lock_guard<std::mutex> lock(q->m);
  return !q->failed;
}

// The content the queue holds for path, for a whole-file read by the
// producer that must see it as though it were in place. Bytes waiting for
// the file are written first: the file is then read as it is.
bool PendingHook(StrSlice path, bool follow, char** data, u32* size) {
  Queue* q = g_queue;
  if (!q) return false;
  {
    std::lock_guard<std::mutex> lock(q->m);
    if (q->latest.empty() || q->settling || std::this_thread::get_id() != q->producer) return false;
    std::string key;
    if (!FindPending(q, path, follow, &key)) return false;
    const u32 n = q->latest[key];
    const HeldOver* held = n == kHeldIndex ? FindHeld(q, key) : nullptr;
    if (held || At(q, n).kind == kChangeContent) {
      const char* content = held ? held->data : At(q, n).data;
      const u32 len = held ? held->len : At(q, n).len;
      if (!data) return true;
      *data = static_cast<char*>(std::malloc(len ? len : 1u));
      if (*data) {
        std::memcpy(*data, content, len);
        *size = len;
        return true;
      }
    }
  }
  // No memory for a copy, or bytes to be written into the file: the file
  // is read once it holds them.
  WriteQueueSettle();
  return false;
}

// A content handed over while the queue's run has ended (a change before
// it could not be made): it is never written, and is dropped with what
// else waits.
void PutDropped(Queue* q, Job job, std::unique_lock<std::mutex>& lock) {
  job.state = kJobReady;
  if (job.kind == kChangeContent) ++q->contents;
  q->jobs.push_back(std::move(job));
  lock.unlock();
  WriteQueueSettle();
  lock.lock();
}

}  // namespace

void WriteQueueBegin(StrSlice log) {
  Queue* q = Get();
  WriteQueueSettle();
  std::unique_lock<std::mutex> lock(q->m);
  WaitDrops(q, lock);
  q->failed = false;
  q->failure_taken = false;
  q->making = false;
  q->opening = 0;
  q->log.assign(log.ptr ? log.ptr : "", log.len);
  q->log_lost = false;
  q->log_lost_err = 0;
  q->appendable.clear();
  q->no_links.clear();
  lock.unlock();
  OsPlanForget();
  lock.lock();
  q->serial = false;
  q->serial_from = 0;
  q->thread_jobs = 0;
  q->producer = std::this_thread::get_id();
  // One writer a CPU beside the producer's, decided once a run from the
  // CPUs this process may run on; none where threads are not to be used
  // (writers started by an earlier run then stay asleep).
  const u32 cpus = OsCpuCount();
  q->most = cpus <= 1 ? 1 : cpus - 1 < kMaxWriters ? cpus - 1 : kMaxWriters;
  if (OsFallbacks() & kOsNoThreads) q->most = 0;
  lock.unlock();
  OsSyncBegin();
  OsSetPendingHooks(OsPendingHooks{SettleHook, PendingHook, ChangeHook, AppendHook, BytesHook});
}

void WriteQueuePut(StrSlice path, char* data, u32 len, bool provisional) {
  Queue* q = Get();
  std::unique_lock<std::mutex> lock(q->m);
  Job job = NewJob(q, kChangeContent, path, data, len);
  job.provisional = provisional;
  q->held += len;
  if (q->failed) {
    PutDropped(q, std::move(job), lock);
    return;
  }
  // A content not in place yet is what the file will hold when this one
  // takes its turn; else the file itself is compared (without the lock: the
  // comparison reads the file, and the writers need the lock). Bytes
  // waiting for the name leave nothing to compare with.
  const auto latest = q->latest.find(job.path);
  bool same = false;
  if (latest != q->latest.end() && latest->second == kHeldIndex) {
    // A content held over is put in place only if the run ends first: the
    // file is what this one takes its turn after (asked without the hooks,
    // which would settle for the name).
    q->asking = true;
    lock.unlock();
    job.back = OsFileSame(path, data, len, &job.plan) == 0;
    lock.lock();
    q->asking = false;
  } else if (latest != q->latest.end() && At(q, latest->second).kind == kChangeContent) {
    // Its data is the producer's; the rest of it may be a writer's now. The
    // file this one meets is the one the content before it leaves.
    const Job& before = At(q, latest->second);
    job.plan = before.plan;
    same = before.len == len && std::memcmp(before.data, data, len) == 0;
    if (!same) {
      // The file, which holds none of the contents waiting, may hold this
      // one (asked without the hooks: they would settle for the name).
      q->asking = true;
      lock.unlock();
      job.back = OsFileSame(path, data, len) == 0;
      lock.lock();
      q->asking = false;
    }
  } else {
    // The file as it is (bytes written into it meanwhile leave nothing to
    // compare with, but the same file): how this content is to be put
    // there, and whether it holds it already.
    const bool bytes = latest != q->latest.end();
    q->asking = bytes;
    lock.unlock();
    same = OsFileSame(path, data, len, &job.plan) == 0 && !bytes;
    lock.lock();
    q->asking = false;
  }
  // A content written in place, or refused, has no temporary.
  const bool replaced = job.plan.how == kOsPutReplace;
  job.state = same ? kJobKept : replaced ? kJobQueued : kJobReady;
  const bool queued = job.state == kJobQueued;
  q->jobs.push_back(std::move(job));
  const u32 n = End(q) - 1;
  ++q->contents;
  Job& added = At(q, n);
  Remember(q, added.path, added.folder, n);
  // The file being made: its opening puts it in place in its turn.
  if (q->opening && At(q, q->opening).path == added.path) {
    At(q, q->opening).content = n;
    q->opening = 0;
  }
  if (queued && !q->serial) {
    if (q->most > 0) MoreWriters(q);
    if (q->writers == 0 || q->most == 0) {
      // No writer thread: the producer writes it itself.
      Job* self = NextQueued(q, End(q));
      if (self) WriteJob(q, self, lock);
    } else if (q->idle > 0 && End(q) - q->next >= kWakeBatch) {
      q->work.notify_one();
    }
  }
  if (q->held > kHeldMax) {
    lock.unlock();
    WriteQueueSettle();
    return;
  }
  MaybeStep(q, lock);
}

void WriteQueueSettle() {
  Queue* q = Get();
  std::unique_lock<std::mutex> lock(q->m);
  if (q->settling) return;
  q->done.wait(lock, [q] { return !q->stepping; });
  if (q->settled + 1 >= End(q) && q->held_over.empty()) return;
  // The file being made, if any, is opened now, in its turn.
  q->opening = 0;
  q->stepping = true;
  q->settling = true;
  if (q->settled + 1 < End(q)) Step(q, q->settled + 1, End(q), lock);
  PlaceHeldOvers(q, lock);
  q->stepping = false;
  q->settling = false;
  q->step_to = 0;
  q->done.notify_all();
}

bool WriteQueueTake(WriteDone* done) {
  Queue* q = Get();
  std::lock_guard<std::mutex> lock(q->m);
  if (q->jobs.empty() || q->first > q->settled) return false;
  Job& job = q->jobs.front();
  const bool failed = job.rc != 0 && job.rc != kWriteDropped;
  *done = WriteDone{job.rc, job.err, job.kind, job.log, std::string()};
  if (failed && (job.kind == kChangeAppend || job.kind == kChangeBytes)) done->path = job.path;
  if (failed && !job.log) q->failure_taken = true;
  // Released here, on the producer's thread, where it was allocated: a
  // block freed by another thread would make the allocator take a lock
  // that the producer wants for its next page.
  OsMemFree(job.data);
  if (job.stream) OsStreamRelease(job.stream);
  q->held -= job.len;
  q->jobs.pop_front();
  ++q->first;
  return true;
}

void WriteQueueMaking(StrSlice own) {
  Queue* q = Get();
  std::unique_lock<std::mutex> lock(q->m);
  q->making = true;
  q->opening = 0;
  if (own.len == 0) return;
  Job job = NewJob(q, kChangeOpen, own, nullptr, 0);
  job.state = kJobReady;
  if (q->failed) {
    PutDropped(q, std::move(job), lock);
    return;
  }
  q->jobs.push_back(std::move(job));
  q->opening = End(q) - 1;
}

void WriteQueueMade() {
  Queue* q = Get();
  std::lock_guard<std::mutex> lock(q->m);
  q->making = false;
}

u32 WriteQueueCount() {
  Queue* q = Get();
  std::lock_guard<std::mutex> lock(q->m);
  return static_cast<u32>(q->jobs.size());
}

u32 WriteQueueThreadJobs() {
  Queue* q = Get();
  std::lock_guard<std::mutex> lock(q->m);
  return q->thread_jobs;
}

bool WriteQueueLogLost(int* err) {
  Queue* q = Get();
  std::lock_guard<std::mutex> lock(q->m);
  if (err) *err = q->log_lost ? q->log_lost_err : 0;
  return q->log_lost;
}

u16 WriteQueueSync(StrSlice folder, StrSlice* failed) {
  Queue* q = Get();
  {
    std::unique_lock<std::mutex> lock(q->m);
    WaitDrops(q, lock);
  }
  if (folder.len) OsSyncNote(folder);
  return OsSyncAll(failed);
}

}  // namespace vk
