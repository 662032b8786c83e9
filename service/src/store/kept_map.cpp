#include "store/kept_map.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

namespace orvane::service {

namespace {

// The file of a main database: SQLite's own file, which lives in the memory right after it.
struct KeptFile {
  sqlite3_file base;
  sqlite3_file* inner;
  // SQLite's descriptor of the file, when it could be found: the map is then our own.
  int fd;
  // Our map: `reserved` bytes from the file's start, more than the file holds so that it
  // can grow under the map; pages are handed out only below `usable`, the file's size
  // when last looked at (touching a page past the end of a file is a fault).
  char* map;
  sqlite3_int64 reserved;
  sqlite3_int64 usable;
  // Without the descriptor, SQLite's own map: the file's size when it was last renewed.
  sqlite3_int64 mapped;
};

// A write-ahead log: the same, with the frames of a commit gathered (see gather_log_writes).
struct LogFile {
  sqlite3_file base;
  sqlite3_file* inner;
  bool gather = false;
  sqlite3_int64 start = 0;  // where `gathered` goes in the file
  std::string gathered;
};

// Our part of each file; SQLite's own file follows it.
constexpr std::size_t kOuterSize =
    (std::max(sizeof(KeptFile), sizeof(LogFile)) + alignof(std::max_align_t) - 1) /
    alignof(std::max_align_t) * alignof(std::max_align_t);

sqlite3_file* inner_of(sqlite3_file* outer) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(outer) + kOuterSize);
}

sqlite3_file* inner(sqlite3_file* f) {
  return reinterpret_cast<KeptFile*>(f)->inner;
}
const sqlite3_io_methods& io(sqlite3_file* f) {
  return *inner(f)->pMethods;
}

// SQLite releases the whole map (p == nullptr) when another connection has changed the
// database since this one last read it, only so that a file that changed size is mapped
// again; unmapping drops every page the connection had touched, and each one then faults
// in again. Our map reaches past the file's end, so a grown file is only a new `usable`;
// it is made again, larger, only when the file outgrows it (when its size has doubled).
// Nothing is handed out when SQLite releases the map, so the size may then change.
void look_at_size(KeptFile* kept) {
  struct stat st {};
  if (fstat(kept->fd, &st) != 0) {
    kept->usable = 0;  // read the ordinary way until the next look
    return;
  }
  const sqlite3_int64 size = st.st_size;
  if (kept->map && size > kept->reserved) {
    munmap(kept->map, static_cast<std::size_t>(kept->reserved));
    kept->map = nullptr;
  }
  if (!kept->map) {
    constexpr sqlite3_int64 kStep = 1 << 20;
    const sqlite3_int64 want = (2 * size + 16 * kStep + kStep - 1) / kStep * kStep;
    void* p = mmap(nullptr, static_cast<std::size_t>(want), PROT_READ, MAP_SHARED, kept->fd, 0);
    if (p == MAP_FAILED) {
      // Out of address space, say: SQLite's own map from now on, not a try at every page.
      kept->fd = -1;
      kept->usable = 0;
      return;
    }
    kept->map = static_cast<char*>(p);
    kept->reserved = want;
  }
  kept->usable = size;
}

int kept_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** p) {
  auto* kept = reinterpret_cast<KeptFile*>(f);
  if (kept->fd < 0) return io(f).xFetch(inner(f), offset, amount, p);
  *p = nullptr;
  if (!kept->map) look_at_size(kept);
  if (kept->map && offset >= 0 && offset + amount <= kept->usable) *p = kept->map + offset;
  return SQLITE_OK;
}

int kept_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  auto* kept = reinterpret_cast<KeptFile*>(f);
  if (kept->fd >= 0) {
    if (!p) look_at_size(kept);
    return SQLITE_OK;
  }
  // SQLite's own map: renewed only when the file has grown well past it, or shrunk; a
  // page past its end is read with an ordinary read meanwhile.
  if (p) return io(f).xUnfetch(inner(f), offset, p);
  sqlite3_int64 size = 0;
  if (io(f).xFileSize(inner(f), &size) != SQLITE_OK) return io(f).xUnfetch(inner(f), 0, nullptr);
  constexpr sqlite3_int64 kSlack = 4 << 20;
  if (kept->mapped != 0 && size >= kept->mapped &&
      size <= kept->mapped + std::max(kept->mapped / 8, kSlack))
    return SQLITE_OK;
  kept->mapped = size;
  return io(f).xUnfetch(inner(f), 0, nullptr);
}

int kept_close(sqlite3_file* f) {
  auto* kept = reinterpret_cast<KeptFile*>(f);
  if (kept->map) munmap(kept->map, static_cast<std::size_t>(kept->reserved));
  return io(f).xClose(inner(f));
}

// SQLite's unix VFS keeps the descriptor right after three pointers at the start of its
// file; that is only trusted when the descriptor is the named file's.
int descriptor_of(sqlite3_vfs* base, sqlite3_file* file, const char* name) {
  if (std::strcmp(base->zName, "unix") != 0) return -1;
  struct UnixFileStart {
    const sqlite3_io_methods* methods;
    sqlite3_vfs* vfs;
    void* inode;
    int h;
  };
  const int fd = reinterpret_cast<const UnixFileStart*>(file)->h;
  struct stat opened {};
  struct stat named {};
  if (fd < 0 || fstat(fd, &opened) != 0 || stat(name, &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
    return -1;
  return fd;
}

const sqlite3_io_methods kMethods = {
    3,
    kept_close,
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return io(f).xRead(inner(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return io(f).xWrite(inner(f), b, n, o);
    },
    [](sqlite3_file* f, sqlite3_int64 size) { return io(f).xTruncate(inner(f), size); },
    [](sqlite3_file* f, int flags) { return io(f).xSync(inner(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return io(f).xFileSize(inner(f), size); },
    [](sqlite3_file* f, int lock) { return io(f).xLock(inner(f), lock); },
    [](sqlite3_file* f, int lock) { return io(f).xUnlock(inner(f), lock); },
    [](sqlite3_file* f, int* out) { return io(f).xCheckReservedLock(inner(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return io(f).xFileControl(inner(f), op, arg); },
    [](sqlite3_file* f) { return io(f).xSectorSize(inner(f)); },
    [](sqlite3_file* f) { return io(f).xDeviceCharacteristics(inner(f)); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** p) {
      return io(f).xShmMap(inner(f), region, size, extend, p);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
      return io(f).xShmLock(inner(f), offset, n, flags);
    },
    [](sqlite3_file* f) { io(f).xShmBarrier(inner(f)); },
    [](sqlite3_file* f, int remove) { return io(f).xShmUnmap(inner(f), remove); },
    kept_fetch,
    kept_unfetch,
};

LogFile* log(sqlite3_file* f) {
  return reinterpret_cast<LogFile*>(f);
}
const sqlite3_io_methods& log_io(sqlite3_file* f) {
  return *log(f)->inner->pMethods;
}

// Writes what was gathered, in as few calls as the base VFS takes (it writes less than
// 128 KiB per call). What fails to be written is dropped with the error: SQLite then gives
// up the commit, and frames past the last commit are ignored.
int write_gathered(sqlite3_file* f) {
  LogFile* l = log(f);
  constexpr std::size_t kLargestWrite = 0x1ffff;
  int rc = SQLITE_OK;
  for (std::size_t done = 0; rc == SQLITE_OK && done < l->gathered.size(); done += kLargestWrite) {
    const std::size_t n = std::min(kLargestWrite, l->gathered.size() - done);
    rc = log_io(f).xWrite(l->inner, l->gathered.data() + done, static_cast<int>(n),
                          l->start + static_cast<sqlite3_int64>(done));
  }
  l->gathered.clear();
  return rc;
}

// More than this goes to the file at once (a large transaction writes many frames).
constexpr std::size_t kMaxGathered = 1 << 20;

int log_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  LogFile* l = log(f);
  if (!l->gather) return log_io(f).xWrite(l->inner, b, n, o);
  const auto size = static_cast<std::size_t>(n);
  const bool follows =
      !l->gathered.empty() && o == l->start + static_cast<sqlite3_int64>(l->gathered.size());
  if (!follows || l->gathered.size() + size > kMaxGathered) {
    if (const int rc = write_gathered(f); rc != SQLITE_OK) return rc;
    if (size >= kMaxGathered) return log_io(f).xWrite(l->inner, b, n, o);
    l->start = o;
  }
  l->gathered.append(static_cast<const char*>(b), size);
  return SQLITE_OK;
}

// Every other call sees the file with the gathered frames in it.
template <class Call>
int after_gathered(sqlite3_file* f, Call call) {
  if (const int rc = write_gathered(f); rc != SQLITE_OK) return rc;
  return call(log(f)->inner);
}

int log_close(sqlite3_file* f) {
  const int written = write_gathered(f);
  const int rc = log_io(f).xClose(log(f)->inner);
  log(f)->~LogFile();
  return written != SQLITE_OK ? written : rc;
}

const sqlite3_io_methods kLogMethods = {
    1,
    log_close,
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return after_gathered(f, [&](sqlite3_file* i) { return i->pMethods->xRead(i, b, n, o); });
    },
    log_write,
    [](sqlite3_file* f, sqlite3_int64 size) {
      return after_gathered(f, [&](sqlite3_file* i) { return i->pMethods->xTruncate(i, size); });
    },
    [](sqlite3_file* f, int flags) {
      return after_gathered(f, [&](sqlite3_file* i) { return i->pMethods->xSync(i, flags); });
    },
    [](sqlite3_file* f, sqlite3_int64* size) {
      return after_gathered(f, [&](sqlite3_file* i) { return i->pMethods->xFileSize(i, size); });
    },
    [](sqlite3_file* f, int lock) {
      return after_gathered(f, [&](sqlite3_file* i) { return i->pMethods->xLock(i, lock); });
    },
    [](sqlite3_file* f, int lock) {
      return after_gathered(f, [&](sqlite3_file* i) { return i->pMethods->xUnlock(i, lock); });
    },
    [](sqlite3_file* f, int* out) {
      return after_gathered(
          f, [&](sqlite3_file* i) { return i->pMethods->xCheckReservedLock(i, out); });
    },
    [](sqlite3_file* f, int op, void* arg) {
      return after_gathered(f,
                            [&](sqlite3_file* i) { return i->pMethods->xFileControl(i, op, arg); });
    },
    [](sqlite3_file* f) { return log_io(f).xSectorSize(log(f)->inner); },
    [](sqlite3_file* f) { return log_io(f).xDeviceCharacteristics(log(f)->inner); },
    // Version 1: a log has no shared memory and is never mapped.
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

sqlite3_vfs* base_vfs(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int kept_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  sqlite3_vfs* base = base_vfs(vfs);
  if ((flags & SQLITE_OPEN_WAL) && name) {
    auto* l = new (file) LogFile();
    l->inner = inner_of(file);
    l->inner->pMethods = nullptr;
    const int rc = base->xOpen(base, name, l->inner, flags, out);
    if (!l->inner->pMethods) {
      l->~LogFile();
      file->pMethods = nullptr;
      return rc;
    }
    l->base.pMethods = &kLogMethods;
    return rc;
  }
  // Journals and temporary files are SQLite's own files, unchanged.
  if (!(flags & SQLITE_OPEN_MAIN_DB) || !name) return base->xOpen(base, name, file, flags, out);
  auto* kept = reinterpret_cast<KeptFile*>(file);
  kept->inner = inner_of(file);
  kept->inner->pMethods = nullptr;
  kept->fd = -1;
  kept->map = nullptr;
  kept->reserved = kept->usable = 0;
  kept->mapped = 0;
  const int rc = base->xOpen(base, name, kept->inner, flags, out);
  // SQLite closes a file whose methods are set even when opening it failed.
  kept->base.pMethods = kept->inner->pMethods ? &kMethods : nullptr;
  if (rc == SQLITE_OK) kept->fd = descriptor_of(base, kept->inner, name);
  return rc;
}

sqlite3_vfs make_vfs() {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  sqlite3_vfs vfs = *base;
  vfs.szOsFile = static_cast<int>(kOuterSize) + base->szOsFile;
  vfs.zName = "orvane-kept-map";
  vfs.pAppData = base;
  vfs.pNext = nullptr;
  vfs.xOpen = kept_open;
  // Everything else is the base VFS's, called with the base VFS as its own.
  vfs.xDelete = [](sqlite3_vfs* v, const char* n, int s) {
    return base_vfs(v)->xDelete(base_vfs(v), n, s);
  };
  vfs.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* o) {
    return base_vfs(v)->xAccess(base_vfs(v), n, f, o);
  };
  vfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* o) {
    return base_vfs(v)->xFullPathname(base_vfs(v), n, size, o);
  };
  vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return base_vfs(v)->xDlOpen(base_vfs(v), n); };
  vfs.xDlError = [](sqlite3_vfs* v, int n, char* m) { base_vfs(v)->xDlError(base_vfs(v), n, m); };
  vfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) {
    return base_vfs(v)->xDlSym(base_vfs(v), h, s);
  };
  vfs.xDlClose = [](sqlite3_vfs* v, void* h) { base_vfs(v)->xDlClose(base_vfs(v), h); };
  vfs.xRandomness = [](sqlite3_vfs* v, int n, char* o) {
    return base_vfs(v)->xRandomness(base_vfs(v), n, o);
  };
  vfs.xSleep = [](sqlite3_vfs* v, int us) { return base_vfs(v)->xSleep(base_vfs(v), us); };
  vfs.xCurrentTime = [](sqlite3_vfs* v, double* t) {
    return base_vfs(v)->xCurrentTime(base_vfs(v), t);
  };
  vfs.xGetLastError = [](sqlite3_vfs* v, int n, char* m) {
    return base_vfs(v)->xGetLastError(base_vfs(v), n, m);
  };
  vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
    return base_vfs(v)->xCurrentTimeInt64(base_vfs(v), t);
  };
  // The base VFS's system calls are the process's; they stay reachable under its name.
  vfs.xSetSystemCall = nullptr;
  vfs.xGetSystemCall = nullptr;
  vfs.xNextSystemCall = nullptr;
  return vfs;
}

}  // namespace

const char* kept_map_vfs() {
  static sqlite3_vfs vfs = make_vfs();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  (void)registered;
  return vfs.zName;
}

bool gather_log_writes(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &file) != SQLITE_OK || !file ||
      file->pMethods != &kLogMethods)
    return false;
  log(file)->gather = true;
  return true;
}

}  // namespace orvane::service
