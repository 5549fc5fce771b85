#include "runtime/osfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "runtime/error.h"
#include "runtime/osnative.h"

namespace vk {

using namespace osnative;

namespace {

i64 StampOf(const struct statx_timestamp& t) { return static_cast<i64>(t.tv_sec); }

// The file OsFileAppend keeps open, its name as given, and what it is.
int g_append_fd = -1;
char g_append_name[kOsPathMax];
char g_append_native[kOsPathMax];
u32 g_append_len = 0;
u64 g_append_device = 0;
u64 g_append_inode = 0;

bool IsAppendName(StrSlice path) {
  return g_append_fd >= 0 && path.ptr && path.len == g_append_len &&
         std::memcmp(path.ptr, g_append_name, path.len) == 0;
}

void AppendClose() {
  if (g_append_fd >= 0) close(g_append_fd);
  g_append_fd = -1;
  g_append_len = 0;
}

// Opens path (system form) to append, creating it when missing: the
// descriptor, or -1 with the reason noted.
int OpenToAppend(const char* path) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) NoteError();
  return fd;
}

// Appends all len bytes to fd (opened to append) in one write where the
// system takes them so: true, or false with the reason noted. What did go
// out of a write that fails is cut off again, so the file never ends in
// part of a line. The file's end is where the write left its offset.
bool AppendAll(int fd, const void* data, u32 len, const char* path) {
  const char* at = static_cast<const char*>(data);
  u32 done = 0;
  while (done < len) {
    const ssize_t n = Faulted(kOsFaultBytes, path) ? -1 : write(fd, at + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      NoteError();
      const off_t end = lseek(fd, 0, SEEK_END);
      if (done > 0 && end >= static_cast<off_t>(done)) {
        if (ftruncate(fd, end - static_cast<off_t>(done)) != 0) NoteError();
      }
      return false;
    }
    done += static_cast<u32>(n);
  }
  return true;
}

// A boundary stream's state (see osfile.h). It lives while the stream is
// open or the write queue holds bytes for it (refs), on the thread that
// makes the run.
}  // namespace

struct OsStream {
  int fd;
  int refs;
  bool append;           // every write goes to the end of the file
  u64 pos;               // where the next read or write goes
  u64 device;            // for the run's flush
  u64 inode;
  std::string path;      // library form, as opened: the queue knows it by it
  std::string native;    // system form
};

namespace {

// The boundary's streams by their C stream, for the size of one.
std::unordered_map<std::FILE*, OsStream*> g_streams;

StrSlice PathOf(const OsStream* s) { return StrMake(s->path.data(), static_cast<u32>(s->path.size())); }

ssize_t StreamRead(void* cookie, char* buf, size_t n) {
  auto* s = static_cast<OsStream*>(cookie);
  // Bytes waiting in the queue for this file are written first.
  Settle(PathOf(s), kOsThrough);
  ssize_t got;
  do got = pread(s->fd, buf, n, static_cast<off_t>(s->pos));
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    NoteError();
    return -1;
  }
  s->pos += static_cast<u64>(got);
  return got;
}

ssize_t StreamWrite(void* cookie, const char* buf, size_t n) {
  auto* s = static_cast<OsStream*>(cookie);
  if (n == 0) return 0;
  const u32 len = static_cast<u32>(n);  // the C stream hands over at most its buffer
  // A write through a stream opened however long before is a change like
  // one by name: the queue takes it to be made in its turn, or it is made
  // now when nothing waits before it.
  if (!DeferBytes(s, PathOf(s), s->pos, buf, len)) {
    if (!MayChange()) {
      errno = ECANCELED;
      return -1;
    }
    if (OsStreamWriteAt(s, s->pos, buf, len) != 0) {
      errno = t_last_error;
      return -1;
    }
  }
  s->pos += len;
  return static_cast<ssize_t>(n);
}

int StreamSeek(void* cookie, off64_t* off, int whence) {
  auto* s = static_cast<OsStream*>(cookie);
  i64 base = 0;
  if (whence == SEEK_CUR) {
    base = static_cast<i64>(s->pos);
  } else if (whence == SEEK_END) {
    // The end is where the file's bytes waiting in the queue leave it.
    Settle(PathOf(s), kOsThrough);
    struct stat st {};
    if (fstat(s->fd, &st) != 0) {
      NoteError();
      return -1;
    }
    base = static_cast<i64>(st.st_size);
  }
  const i64 to = base + static_cast<i64>(*off);
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  s->pos = static_cast<u64>(to);
  *off = static_cast<off64_t>(to);
  return 0;
}

int StreamClose(void* cookie) {
  OsStreamRelease(static_cast<OsStream*>(cookie));
  return 0;
}

// The open flags of a C stream mode.
int OpenFlags(const char* mode) {
  const bool update = std::strchr(mode, '+') != nullptr;
  const int access = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  if (mode[0] == 'w') return access | O_CREAT | O_TRUNC;
  if (mode[0] == 'a') return access | O_CREAT | O_APPEND;
  return access;
}

// Opens a stream that may write, on a regular file as one of the
// boundary's own (above): the C stream, or null with the reason noted.
std::FILE* StreamOpen(StrSlice path, const char* native, const char* mode) {
  const int fd = open(native, OpenFlags(mode) | O_CLOEXEC, 0666);
  if (fd < 0) {
    NoteError();
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A device or a pipe is no file the queue orders changes of: a plain
    // stream writes to it.
    std::FILE* plain = fdopen(fd, mode);
    if (!plain) {
      NoteError();
      close(fd);
    }
    return plain;
  }
  auto* s = new OsStream{fd,
                         1,
                         mode[0] == 'a',
                         0,
                         static_cast<u64>(st.st_dev),
                         static_cast<u64>(st.st_ino),
                         std::string(path.ptr, path.len),
                         native};
  if (s->append) s->pos = static_cast<u64>(st.st_size);
  std::FILE* f = fopencookie(s, mode, cookie_io_functions_t{StreamRead, StreamWrite, StreamSeek, StreamClose});
  if (!f) {
    NoteError();
    OsStreamRelease(s);
    return nullptr;
  }
  // Unbuffered: each write reaches the queue when the caller makes it, in
  // the run's order, not when a buffer happens to fill (a change the queue
  // holds costs no system call).
  setvbuf(f, nullptr, _IONBF, 0);
  g_streams[f] = s;
  return f;
}
}  // namespace

bool osnative::HeldOpen(u64 device, u64 inode) {
  if (g_append_fd >= 0 && g_append_device == device && g_append_inode == inode) return true;
  for (const auto& [f, s] : g_streams)
    if (s->device == device && s->inode == inode) return true;
  return false;
}

std::FILE* OsFileOpen(StrSlice path, const char* mode) {
  // A mode that may write changes the file (or makes it).
  if (mode && std::strpbrk(mode, "wa+") && !MayChange()) return nullptr;
  Settle(path, kOsThrough);
  NativePath p;
  ToNative(path, &p);
  if (!p.ok) return nullptr;
  // A folder opens for reading on Linux; as a file it is unusable.
  struct stat st;
  if (stat(p.text, &st) == 0 && S_ISDIR(st.st_mode)) {
    t_last_error = EISDIR;
    return nullptr;
  }
  if (mode && std::strpbrk(mode, "wa+")) return StreamOpen(path, p.text, mode);
  std::FILE* f = std::fopen(p.text, mode);
  if (!f) NoteError();
  return f;
}

u16 OsFileCreateNew(StrSlice path) {
  if (!MayChange()) return kFailed;
  Settle(path, kOsThrough);
  NativePath p;
  ToNative(path, &p);
  if (!p.ok) return kFailed;
  int fd = open(p.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // A name that is taken is an answer, not a failure: the reason of the
  // caller's failed open, which comes before, stays noted.
  if (fd < 0 && errno == EEXIST) return kErrFileExists;
  if (fd < 0) {
    NoteError();
    return kFailed;
  }
  close(fd);
  return 0;
}

u16 OsFileClose(std::FILE* f) {
  if (!f) return kFailed;
  g_streams.erase(f);
  return Outcome(std::fclose(f));
}

u32 OsFileRead(std::FILE* f, void* buf, u32 n) {
  if (!f || !buf || n == 0) return 0;
  return static_cast<u32>(std::fread(buf, 1, n, f));
}

u32 OsFileWrite(std::FILE* f, const void* buf, u32 n) {
  if (!f || !buf || n == 0) return 0;
  // A stream on a file is the boundary's own: what reaches the file is
  // offered to the write queue there (StreamWrite).
  const u32 done = static_cast<u32>(std::fwrite(buf, 1, n, f));
  if (done < n) NoteError();
  return done;
}

u32 OsFileReadToLineEnd(std::FILE* f, char* buf, u32 n) {
  if (!f || !buf) return 0;
  u32 got = 0;
  while (got < n) {
    const int c = getc_unlocked(f);
    if (c == EOF) break;
    buf[got++] = static_cast<char>(c);
    if (c == '\n' || c == '\r') break;
  }
  return got;
}

u16 OsFileSeek(std::FILE* f, u32 pos) {
  if (!f) return kFailed;
  return Outcome(pos == kOsSeekEnd ? fseeko(f, 0, SEEK_END) : fseeko(f, static_cast<off_t>(pos), SEEK_SET));
}

u32 OsFileTell(std::FILE* f) {
  if (!f) return kOsTooLong;
  off_t pos = ftello(f);
  if (pos < 0 || pos >= static_cast<off_t>(kOsTooLong)) return kOsTooLong;
  return static_cast<u32>(pos);
}

u32 OsFileSizeOf(std::FILE* f) {
  if (!f) return kOsTooLong;
  // The size on disk, or more when bytes written at the end are still in
  // the stream's buffer: they end at the stream's position. Neither read
  // drops the stream's read buffer, as seeking to the end would.
  struct stat st {};
  const off_t here = ftello(f);
  const auto own = g_streams.find(f);
  if (own != g_streams.end()) Settle(PathOf(own->second), kOsThrough);  // bytes the queue holds for it count
  const int fd = own != g_streams.end() ? own->second->fd : fileno(f);
  if (here < 0 || fstat(fd, &st) != 0) return kOsTooLong;
  const off_t end = st.st_size > here ? st.st_size : here;
  if (end >= static_cast<off_t>(kOsTooLong)) return kOsTooLong;
  return static_cast<u32>(end);
}

u16 OsFileFlush(std::FILE* f) {
  return f ? Outcome(std::fflush(f)) : kFailed;
}

u16 OsFileUnread(std::FILE* f, u8 c) { return f && std::ungetc(c, f) != EOF ? 0 : kFailed; }

u16 OsFileRemove(StrSlice path) {
  AppendClose();
  // unlink never removes a folder. The removal is flushed with the run.
  return OnName(path, [](const char* name) {
    SyncNoteParent(name);
    return unlink(name);
  });
}

u16 OsFileRename(StrSlice from, StrSlice to) {
  if (!MayChange()) return kFailed;
  Settle(from, kOsThrough);
  Settle(to, kOsThrough);
  AppendClose();
  NativePath a, b;
  ToNative(from, &a);
  ToNative(to, &b);
  if (!a.ok || !b.ok) return kFailed;
  SyncNoteParent(b.text);
  return Outcome(std::rename(a.text, b.text));
}

void OsAppendEnd() { AppendClose(); }

u16 OsFileAppend(StrSlice path, const void* data, u32 len) {
  // While the write queue holds changes, it takes the append to make in
  // its turn.
  if (Defer(path, data, len)) return 0;
  if (!MayChange()) return kFailed;
  if (!IsAppendName(path)) {
    Settle(path, kOsThrough);
    AppendClose();
    NativePath p;
    ToNative(path, &p);
    if (!p.ok) return kOsOpenFailed;
    if (path.len > sizeof g_append_name) {
      t_last_error = ENAMETOOLONG;
      return kOsOpenFailed;
    }
    // A folder fails to open for writing, as it should.
    g_append_fd = OpenToAppend(p.text);
    if (g_append_fd < 0) return kOsOpenFailed;
    struct stat st {};
    (void)fstat(g_append_fd, &st);
    g_append_device = static_cast<u64>(st.st_dev);
    g_append_inode = static_cast<u64>(st.st_ino);
    std::memcpy(g_append_name, path.ptr, path.len);
    std::strcpy(g_append_native, p.text);
    g_append_len = path.len;
  }
  return AppendAll(g_append_fd, data, len, g_append_native) ? 0 : kFailed;
}

bool OsFileAppendable(StrSlice path) {
  NativePath p;
  ToNative(path, &p);
  if (!p.ok) return false;
  struct stat st {};
  if (stat(p.text, &st) == 0) return !S_ISDIR(st.st_mode) && faccessat(AT_FDCWD, p.text, W_OK, AT_EACCESS) == 0;
  if (errno != ENOENT) return false;
  char folder[kOsPathMax];
  NativeFolderOf(p.text, folder);
  return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
}

u16 OsFileAppendOnce(OsAppender* a, StrSlice path, const void* data, u32 len) {
  OsAppender::File* f = nullptr;
  for (auto& open : a->files)
    if (open.fd >= 0 && open.len == path.len && std::memcmp(open.name, path.ptr, path.len) == 0) f = &open;
  if (!f) {
    // The oldest file opened makes room.
    f = &a->files[a->next];
    a->next = (a->next + 1) % kOsAppenderFiles;
    if (f->fd >= 0) close(f->fd);
    *f = OsAppender::File{-1, 0, {}, {}};
    NativePath p;
    ToNative(path, &p);
    if (!p.ok || path.len > sizeof f->name) return kOsOpenFailed;
    f->fd = OpenToAppend(p.text);
    if (f->fd < 0) return kOsOpenFailed;
    NoteFileSystem(f->fd, p.text);
    std::memcpy(f->name, path.ptr, path.len);
    std::strcpy(f->native, p.text);
    f->len = path.len;
  }
  return AppendAll(f->fd, data, len, f->native) ? 0 : kFailed;
}

void OsAppenderEnd(OsAppender* a) {
  for (const auto& f : a->files)
    if (f.fd >= 0) close(f.fd);
  *a = kOsAppenderNone;
}

u16 OsStreamWriteAt(OsStream* s, u64 pos, const void* data, u32 len) {
  const char* at = static_cast<const char*>(data);
  u32 done = 0;
  while (done < len) {
    const ssize_t n = Faulted(kOsFaultBytes, s->native.c_str()) ? -1
                      : s->append ? write(s->fd, at + done, len - done)
                                  : pwrite(s->fd, at + done, len - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      NoteError();
      return kFailed;
    }
    done += static_cast<u32>(n);
  }
  SyncNoteFd(s->fd, s->device, s->native.c_str());
  return 0;
}

void OsStreamHold(OsStream* s) { ++s->refs; }

void OsStreamRelease(OsStream* s) {
  if (--s->refs > 0) return;
  close(s->fd);
  delete s;
}

u16 OsFileSlurp(StrSlice path, u32 max, char** data, u32* size) {
  *data = nullptr;
  *size = 0;
  // A content that waits to be put in place is what the file holds; a file
  // that holds none waiting is read as it is.
  if (Pending(path, true, data, size)) {
    if (*size <= max) return 0;
    std::free(*data);
    *data = nullptr;
    *size = 0;
    return kOsTooLarge;
  }
  NativePath p;
  ToNative(path, &p);
  if (!p.ok) return kOsOpenFailed;
  const int fd = open(p.text, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    NoteError();
    return kOsOpenFailed;
  }
  // One byte more than max tells a file that is too large. A read that
  // gives less than it was asked for has met the end of the file (a
  // regular file is never read short otherwise), which saves the read
  // that would answer 0.
  char* buf = static_cast<char*>(std::malloc(max + 1u));
  u32 got = 0;
  u16 rc = 0;
  if (!buf) {
    t_last_error = ENOMEM;
    rc = kOsOpenFailed;
  }
  while (rc == 0) {
    const u32 want = max + 1u - got;
    const ssize_t n = read(fd, buf + got, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      NoteError();  // a folder, or unreadable
      rc = kOsOpenFailed;
    }
    if (n <= 0) break;
    got += static_cast<u32>(n);
    if (got > max) rc = kOsTooLarge;
    if (static_cast<u32>(n) < want) break;
  }
  close(fd);
  if (rc != 0) {
    std::free(buf);
    return rc;
  }
  *data = buf;
  *size = got;
  return 0;
}

std::FILE* OsMemReadOpen(char* data, u32 size) { return size ? fmemopen(data, size, "rb") : nullptr; }

std::FILE* OsMemStreamOpen(char** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  return open_memstream(data, size);
}

void OsMemFree(void* data) { std::free(data); }

bool OsStatPath(StrSlice path, OsStat* out) {
  Settle(path, kOsThrough);
  *out = OsStat{};
  NativePath p;
  ToNative(path, &p);
  if (!p.ok) return false;
  struct statx sx;
  if (statx(AT_FDCWD, p.text, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  out->exists = true;
  out->is_dir = S_ISDIR(sx.stx_mode);
  out->size = sx.stx_size;
  out->accessed = StampOf(sx.stx_atime);
  out->written = StampOf(sx.stx_mtime);
  out->created = (sx.stx_mask & STATX_BTIME) ? StampOf(sx.stx_btime) : out->written;
  return true;
}

bool OsIsLink(StrSlice path) {
  // A content that waits to be put in place at the name will be a file of
  // its own (one for the file a link leads to leaves the link).
  if (Pending(path, false, nullptr, nullptr)) return false;
  NativePath p;
  ToNative(path, &p);
  struct stat st;
  return p.ok && lstat(p.text, &st) == 0 && S_ISLNK(st.st_mode);
}

bool OsFileIdOf(StrSlice path, u64* device, u64* inode) {
  NativePath p;
  ToNative(path.len ? path : StrMake(".", 1), &p);
  struct stat st;
  if (!p.ok || stat(p.text, &st) != 0) return false;
  *device = static_cast<u64>(st.st_dev);
  *inode = static_cast<u64>(st.st_ino);
  return true;
}

u32 OsLinkTarget(StrSlice path, char* out, u32 cap) {
  NativePath p;
  ToNative(path, &p);
  char target[kOsPathMax];
  const ssize_t n = p.ok ? readlink(p.text, target, sizeof target) : -1;
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return 0;
  const u32 len = OsFromUtf8(target, static_cast<u32>(n), true, out, cap, nullptr);
  return len == kOsTooLong ? 0 : len;
}

bool OsSameFile(StrSlice a, StrSlice b) {
  Settle(a, kOsThrough);
  Settle(b, kOsThrough);
  NativePath pa;
  NativePath pb;
  ToNative(a, &pa);
  ToNative(b, &pb);
  struct stat sa;
  struct stat sb;
  if (!pa.ok || !pb.ok || stat(pa.text, &sa) != 0 || stat(pb.text, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vk
