#include "store/kept_map.h"

#include <sqlite3.h>

#include <algorithm>

namespace orvane::service {

namespace {

// The file of a main database: SQLite's own file, which lives in the memory right after it.
struct KeptFile {
  sqlite3_file base;
  sqlite3_file* inner;
  // The file's size when its map was last renewed (0: not yet).
  sqlite3_int64 mapped;
};

sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<KeptFile*>(f)->inner; }
const sqlite3_io_methods& io(sqlite3_file* f) { return *inner(f)->pMethods; }

// SQLite releases the whole map (p == nullptr) when another connection has changed the
// database since this one last read it. The map is renewed only when the file has grown
// well past it, or shrunk; a page past its end is read with an ordinary read meanwhile.
int kept_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  if (p) return io(f).xUnfetch(inner(f), offset, p);
  auto* kept = reinterpret_cast<KeptFile*>(f);
  sqlite3_int64 size = 0;
  if (io(f).xFileSize(inner(f), &size) != SQLITE_OK) return io(f).xUnfetch(inner(f), 0, nullptr);
  constexpr sqlite3_int64 kSlack = 4 << 20;
  if (kept->mapped != 0 && size >= kept->mapped &&
      size <= kept->mapped + std::max(kept->mapped / 8, kSlack))
    return SQLITE_OK;
  kept->mapped = size;
  return io(f).xUnfetch(inner(f), 0, nullptr);
}

const sqlite3_io_methods kMethods = {
    3,
    [](sqlite3_file* f) { return io(f).xClose(inner(f)); },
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
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
      return io(f).xFetch(inner(f), o, n, p);
    },
    kept_unfetch,
};

sqlite3_vfs* base_vfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int kept_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  sqlite3_vfs* base = base_vfs(vfs);
  // Journals, logs and temporary files are SQLite's own files, unchanged.
  if (!(flags & SQLITE_OPEN_MAIN_DB) || !name) return base->xOpen(base, name, file, flags, out);
  auto* kept = reinterpret_cast<KeptFile*>(file);
  kept->inner = reinterpret_cast<sqlite3_file*>(kept + 1);
  kept->inner->pMethods = nullptr;
  kept->mapped = 0;
  const int rc = base->xOpen(base, name, kept->inner, flags, out);
  // SQLite closes a file whose methods are set even when opening it failed.
  kept->base.pMethods = kept->inner->pMethods ? &kMethods : nullptr;
  return rc;
}

sqlite3_vfs make_vfs() {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  sqlite3_vfs vfs = *base;
  vfs.szOsFile = static_cast<int>(sizeof(KeptFile)) + base->szOsFile;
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

}  // namespace orvane::service
