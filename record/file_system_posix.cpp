// The record file's primitives on POSIX systems: a name is the bytes typed,
// resolved once into a folder descriptor and an entry in it, and every later
// step is made relative to that descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "record/file_names.h"
#include "record/file_system.h"
#include "record/file_system_differences.h"
#include "signals/waiting_posix.h"

namespace {

int fd_of(const record_handle& file) { return static_cast<int>(file.value); }

int system_error() { return errno != 0 ? errno : EIO; }

// A folder opened to work in, not to read: a folder of mode 0333 may be
// searched and written but not read.
#if defined(O_PATH)
constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int folder_flags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Never waits: a FIFO without a reader fails with ENXIO instead of hanging.
constexpr int write_flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The byte cardstow runs lock, far past any record's end.
constexpr off_t run_byte = off_t{1} << 62;

// Links followed in a row before the name is taken for a loop, as Linux does.
constexpr int most_links = 40;

// The locks: open file description locks, which a second descriptor of the
// same file in the run cannot drop; elsewhere (macOS) the process's record
// locks, the same for a run of one thread that opens the record once.
#ifdef F_OFD_SETLK
constexpr int set_lock = F_OFD_SETLK;
constexpr int get_lock = F_OFD_GETLK;
#else
constexpr int set_lock = F_SETLK;
constexpr int get_lock = F_GETLK;
#endif

// The folder of `path` ("." when it has none, "/" for the root) and its last
// component.
void split_path(std::string_view path, std::string& folder, std::string& leaf) {
  const std::size_t start = last_component_start(path);
  leaf = path.substr(start);
  folder = start == 0 ? "." : start == 1 ? "/" : path.substr(0, start - 1);
}

int open_folder(int at, const std::string& path, record_handle& folder) {
  errno = 0;
  const int fd = openat(at, path.c_str(), folder_flags);
  if (fd < 0) return system_error();
  record_handle opened;
  opened.value = fd;
  folder = std::move(opened);
  return 0;
}

// Whether a file owned by `owner` in `folder` is used as the system's
// fs.protected_* rules let it be: outside a sticky folder that others may
// write (`writable`: the mode bits that count), or owned by the run's user
// or the folder's owner.
bool trusted(const struct stat& folder, uid_t owner, mode_t writable) {
  return (folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & writable) == 0 ||
         owner == geteuid() || owner == folder.st_uid;
}

// fs.protected_regular=2 and fs.protected_fifos=2: group-writable too.
bool may_write(int folder, const struct stat& file) {
  struct stat st {};
  if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode)) return true;
  return fstat(folder, &st) == 0 && trusted(st, file.st_uid, S_IWOTH | S_IWGRP);
}

// Where the name leads is found by the system itself (a magic link of /proc
// such as /proc/self/fd/1 to a pipe): the name's own folder and last
// component, opened following the link.
int resolve_by_system(const char* name, record_entry& entry) {
  std::string folder;
  split_path(name, folder, entry.leaf);
  entry.path = name;
  entry.dangling = false;
  entry.follow = true;
  return open_folder(AT_FDCWD, folder, entry.folder);
}

// Moves `entry` to what the link `link` at its leaf leads to.
int follow_link(record_entry& entry, const struct stat& link) {
  struct stat folder {};
  if (fstat(fd_of(entry.folder), &folder) != 0) return system_error();
  if (!trusted(folder, link.st_uid, S_IWOTH)) return EACCES;
  std::string target(PATH_MAX, '\0');
  const ssize_t size = readlinkat(fd_of(entry.folder), entry.leaf.c_str(),
                                  target.data(), target.size());
  if (size < 0) return system_error();
  target.resize(static_cast<std::size_t>(size));
  std::string target_folder;
  std::string leaf;
  split_path(target, target_folder, leaf);
  record_handle next;
  if (const int error = open_folder(fd_of(entry.folder), target_folder, next)) {
    entry.dangling = error == ENOENT || error == ENOTDIR;
    return entry.dangling ? 0 : error;
  }
  entry.path =
      target.starts_with('/')
          ? target
          : entry.path.substr(0, last_component_start(entry.path)) + target;
  entry.folder = std::move(next);
  entry.leaf = leaf;
  return 0;
}

// Makes `fd` blocking: a record written to a slow reader must not be cut.
int make_blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return system_error();
  }
  return 0;
}

void fill_facts(const struct stat& st, file_facts& facts) {
  facts.id.volume = static_cast<std::uint64_t>(st.st_dev);
  facts.id.file[0] = static_cast<std::uint64_t>(st.st_ino);
  facts.id.file[1] = 0;
  facts.kind = S_ISREG(st.st_mode) ? file_kind::regular
               : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)
                   ? file_kind::stream
                   : file_kind::other;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.links = static_cast<std::uint64_t>(st.st_nlink);
}

// Puts `fd` on stable storage: on macOS, whose fsync leaves it in the
// drive's cache, F_FULLFSYNC, and fsync where the file system refuses that.
int sync_once(int fd) {
#ifdef F_FULLFSYNC
  if (fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return fsync(fd);
}

// Syncs `fd`; what cannot be synced is no failure.
int sync_descriptor(int fd) {
  while (sync_once(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP ||
        errno == ENOSYS) {
      return 0;
    }
    return system_error();
  }
  return 0;
}

// Who holds a write lock on `length` bytes of `fd` from `start` (0: to the
// end): a cardstow run holds exactly the run's byte.
file_holder write_lock_holder(int fd, off_t start, off_t length) {
  struct flock probe {};
  probe.l_type = F_RDLCK;  // only a write lock stands against a read lock
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  if (fcntl(fd, get_lock, &probe) != 0 || probe.l_type == F_UNLCK) {
    return file_holder::nobody;
  }
  return probe.l_start == run_byte && probe.l_len == 1
             ? file_holder::other_run
             : file_holder::locking_program;
}

// Sets on `to` the owner and group of `from` where they differ: 0, or EPERM
// when the run may not. A file system without owners (EPERM for the same
// owner is impossible, as only differing ones are set) decides by its reply.
int copy_owner(const struct stat& from, int to) {
  struct stat now {};
  if (fstat(to, &now) != 0) return 0;
  if (now.st_uid == from.st_uid && now.st_gid == from.st_gid) return 0;
  if (fchown(to, from.st_uid, from.st_gid) == 0) return 0;
  return errno == EPERM ? EPERM : 0;
}

// Whether `name` in `folder` is what a killed run of this user left: a
// regular file with one link that no run holds locked.
bool is_own_leftover(int folder, const char* name, struct stat& st) {
  const int fd =
      openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   st.st_nlink == 1 && st.st_uid == geteuid() &&
                   write_lock_holder(fd, run_byte, 1) == file_holder::nobody;
  close(fd);
  return own;
}

}  // namespace

bool same_file(const file_identity& a, const file_identity& b) {
  return a.volume == b.volume && a.file[0] == b.file[0] &&
         a.file[1] == b.file[1];
}

int resolve_entry(const char* name, record_entry& entry) {
  std::string folder;
  split_path(name, folder, entry.leaf);
  entry.path = name;
  if (const int error = open_folder(AT_FDCWD, folder, entry.folder)) {
    return error;
  }
  for (int links = 0; !entry.dangling; ++links) {
    if (entry.leaf.empty() || entry.leaf == "." || entry.leaf == "..") {
      return EISDIR;
    }
    struct stat st {};
    errno = 0;
    if (fstatat(fd_of(entry.folder), entry.leaf.c_str(), &st,
                AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return system_error();
      entry.dangling = links > 0;
      break;
    }
    if (!S_ISLNK(st.st_mode)) return 0;
    if (links == most_links) return ELOOP;
    if (const int error = follow_link(entry, st)) return error;
  }
  struct stat st {};
  if (entry.dangling && stat(name, &st) == 0) {
    return resolve_by_system(name, entry);
  }
  return 0;
}

int open_entry(const record_entry& entry, record_handle& file, bool& created) {
  const int folder = fd_of(entry.folder);
  const char* leaf = entry.leaf.c_str();
  const int nofollow = entry.follow ? 0 : O_NOFOLLOW;
  errno = 0;
  int fd =
      openat(folder, leaf, write_flags | O_CREAT | O_EXCL | nofollow, 0666);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    struct stat named {};
    if (fstatat(folder, leaf, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        !entry.follow && !may_write(folder, named)) {
      return EACCES;
    }
    // With O_CREAT, as a shell's >> opens it: the system's protections apply.
    fd = openat(folder, leaf, write_flags | O_CREAT | nofollow, 0666);
  }
  if (fd < 0) return system_error();
  record_handle opened;
  opened.value = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0) return system_error();
  if (!created && !entry.follow && !may_write(folder, st)) return EACCES;
  if (const int error = make_blocking(fd)) return error;
  opened.may_block = may_block(fd);
  file = std::move(opened);
  return 0;
}

int create_beside(const record_entry& entry, std::string_view leaf,
                  const record_handle&, record_handle& file) {
  errno = 0;
  const int fd =
      openat(fd_of(entry.folder), std::string(leaf).c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return system_error();
  file.value = fd;
  return 0;
}

// A write lock on the run's byte; a conflict is told apart by who holds
// what: a cardstow run holds that byte alone, another program a write lock
// elsewhere, a reader a read lock (then the run goes on unlocked).
file_holder lock_file(record_handle& file) {
  const int fd = fd_of(file);
  const file_holder writer = write_lock_holder(fd, 0, 0);
  if (writer != file_holder::nobody) return writer;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = run_byte;
  lock.l_len = 1;
  if (fcntl(fd, set_lock, &lock) == 0) return file_holder::nobody;
  if (errno != EAGAIN && errno != EACCES) return file_holder::nobody;
  const file_holder holder = write_lock_holder(fd, run_byte, 1);
  return holder == file_holder::nobody ? file_holder::reader : holder;
}

file_holder holder_of(const record_entry&) { return file_holder::nobody; }

int facts_of(const record_handle& file, file_facts& facts) {
  struct stat st {};
  errno = 0;
  if (fstat(fd_of(file), &st) != 0) return system_error();
  fill_facts(st, facts);
  facts.mount_point = is_mount_point(fd_of(file));
  return 0;
}

int facts_of_entry(const record_entry& entry, std::string_view leaf,
                   file_facts& facts) {
  struct stat st {};
  errno = 0;
  if (fstatat(fd_of(entry.folder), std::string(leaf).c_str(), &st,
              AT_SYMLINK_NOFOLLOW) != 0) {
    return system_error();
  }
  fill_facts(st, facts);
  return 0;
}

int facts_of_name(const char* name, file_facts& facts) {
  struct stat st {};
  errno = 0;
  if (stat(name, &st) != 0) return system_error();
  fill_facts(st, facts);
  return 0;
}

int facts_of_standard_stream(int stream, file_facts& facts) {
  struct stat st {};
  errno = 0;
  if (fstat(stream, &st) != 0) return system_error();
  fill_facts(st, facts);
  return 0;
}

int copy_metadata(const record_handle& from, record_handle& to) {
  struct stat st {};
  if (fstat(fd_of(from), &st) != 0) return 0;
  if (const int error = copy_acl_and_attributes(fd_of(from), fd_of(to))) {
    return error;
  }
  // The ACL first: with an ACL, fchmod sets its mask, and the old record's
  // mode gives the mask it had.
  fchmod(fd_of(to), st.st_mode & 0777);
  return copy_owner(st, fd_of(to));
}

void set_delete_at_close(record_handle&, bool) {}

// The one write loop of the program (signals/waiting_posix.h): a write to a
// reader that does not read waits where an ending signal ends it.
io_result write_file(record_handle& file, std::string_view bytes) {
  return write_all(fd_of(file), bytes, file.may_block);
}

// An empty file is left alone: truncating it would only make some file
// systems (ext4) write out its blocks at the close.
int empty_file(record_handle& file) {
  struct stat st {};
  errno = 0;
  if (fstat(fd_of(file), &st) != 0) return system_error();
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return 0;
  return ftruncate(fd_of(file), 0) == 0 ? 0 : system_error();
}

int sync_file(record_handle& file) { return sync_descriptor(fd_of(file)); }

// A descriptor opened with O_PATH cannot be synced (EBADF): the folder is
// opened again, for reading, through it. Where it cannot be, the whole file
// system the record is on is synced (Linux); where nothing can sync it
// (macOS), the open's error is the folder's.
int sync_folder(const record_entry& entry, record_handle& file) {
  errno = 0;
  const int folder =
      openat(fd_of(entry.folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    const int open_error = system_error();
    const int error = sync_file_system(fd_of(file));
    return error == ENOTSUP ? open_error : error;
  }
  const int error = sync_descriptor(folder);
  close(folder);
  return error;
}

int replace_entry(const record_entry& entry, std::string_view new_leaf) {
  const int folder = fd_of(entry.folder);
  errno = 0;
  return renameat(folder, std::string(new_leaf).c_str(), folder,
                  entry.leaf.c_str()) == 0
             ? 0
             : system_error();
}

void remove_entry(const record_entry& entry, std::string_view leaf,
                  const file_identity& id) {
  file_facts named{};
  if (facts_of_entry(entry, leaf, named) == 0 && same_file(named.id, id)) {
    unlinkat(fd_of(entry.folder), std::string(leaf).c_str(), 0);
  }
}

void remove_leftovers(const record_entry& entry, std::string_view stem) {
  const int folder = fd_of(entry.folder);
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) close(listing);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* item = readdir(dir)) {
    if (is_leftover_name(item->d_name, stem)) found.emplace_back(item->d_name);
  }
  closedir(dir);
  for (const std::string& name : found) {
    struct stat st {};
    if (!is_own_leftover(folder, name.c_str(), st)) continue;
    file_facts facts{};
    fill_facts(st, facts);
    remove_entry(entry, name, facts.id);
  }
}

std::uint64_t unpredictable_number() {
  std::uint64_t number = 0;
  if (getentropy(&number, sizeof number) != 0) {
    // No source of entropy: the clock and the process still vary.
    number = static_cast<std::uint64_t>(time(nullptr)) * 2654435761u ^
             static_cast<std::uint64_t>(getpid());
  }
  return number;
}

int close_file(record_handle& file) {
  const int fd = fd_of(file);
  file.value = -1;
  errno = 0;
  // After EINTR the descriptor is closed all the same on Linux.
  return close(fd) == 0 || errno == EINTR ? 0 : system_error();
}
