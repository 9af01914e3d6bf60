// The platform's side of the record file: the handle, and the primitives
// that resolve a record's name once and then open, identify, lock, write,
// sync, rename and remove files relative to that one resolution. The policy
// (what is refused, when a record is replaced or written in place) is the
// portable record_file.cpp's. One implementation per platform, chosen by the
// build, and one over files held in memory for the dialogue's fuzz target.
#ifndef CARDSTOW_RECORD_FILE_SYSTEM_H_
#define CARDSTOW_RECORD_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "signals/io_result.h"

// An open file, closed when this goes out of scope (errors then ignored;
// close_file reports them). Move-only.
struct record_handle {
  std::intptr_t value = -1;  // a descriptor, or a HANDLE on Windows; -1: none
  // POSIX: a write may wait for a reader (a FIFO, a socket, a terminal).
  bool may_block = false;

  record_handle() = default;
  record_handle(record_handle&& other) noexcept
      : value(other.value), may_block(other.may_block) {
    other.value = -1;
  }
  record_handle& operator=(record_handle&& other) noexcept;
  record_handle(const record_handle&) = delete;
  record_handle& operator=(const record_handle&) = delete;
  ~record_handle();
};

// What a file is, as far as the record cares.
enum class file_kind {
  regular,  // a file on disk
  stream,   // a pipe, FIFO or socket
  other,    // a terminal, another device, a folder
};

// The device and inode (POSIX), or the volume serial number and file ID
// (Windows), which together tell one file from every other.
struct file_identity {
  std::uint64_t volume = 0;
  std::uint64_t file[2] = {};
};

bool same_file(const file_identity& a, const file_identity& b);

struct file_facts {
  file_identity id;
  file_kind kind = file_kind::other;
  std::uint64_t size = 0;
  std::uint64_t links = 1;   // names that lead to the file
  bool mount_point = false;  // something is mounted on the name itself
};

// Where a record's name leads, resolved once: every later step is relative
// to `folder`. POSIX: the folder opened once (O_PATH on Linux), and `leaf`
// the entry in it, a symbolic link as the last component followed to the
// file it leads to. Windows and memory: no folder, `leaf` the whole name
// (on Windows its full path).
struct record_entry {
  record_handle folder;
  std::string leaf;
  std::string path;       // folder and leaf as a path, for messages
  bool dangling = false;  // a symbolic link to nothing: no leaf to open
  bool follow = false;    // `leaf` is a link the system follows itself
                          // (/proc/self/fd/1 to a pipe)
};

// Resolves `name` (UTF-8) into `entry`. A link is followed only where the
// system's fs.protected_symlinks=1 would follow it, whatever the sysctl
// says: outside a sticky folder that others may write, or owned by the run's
// user or the folder's owner (else EACCES). Returns 0 or the errno.
int resolve_entry(const char* name, record_entry& entry);

// Opens `entry` for writing, without truncating or appending, creating it
// when missing (`created` then true), with the create flag either way, so
// that the system's fs.protected_regular and fs.protected_fifos apply; a
// link put in its place meanwhile is not followed (ELOOP). Never waits: a
// FIFO no process reads fails (ENXIO); the descriptor is blocking once
// open. An existing file or FIFO in a sticky folder that others may write,
// owned by neither the run's user nor the folder's owner, is refused with
// EACCES, as fs.protected_regular=2 refuses it. On Windows others may then
// only read it, or delete or replace it by name; a sharing violation gives
// EBUSY. Returns 0 or the errno.
int open_entry(const record_entry& entry, record_handle& file, bool& created);

// Creates `leaf` in the folder of `entry`, which must not exist and is not
// followed if a link: readable and writable by the run's user alone (on
// Windows with the security descriptor of `like`, never wider). Returns 0,
// EEXIST, or another errno.
int create_beside(const record_entry& entry, std::string_view leaf,
                  const record_handle& like, record_handle& file);

// Who keeps a file from this run.
enum class file_holder {
  nobody,           // this run holds the lock
  reader,           // a reader's lock: not locked, the run goes on
  other_run,        // another cardstow run
  locking_program,  // another program's write lock (POSIX)
  opening_program,  // another program has it open (Windows)
};

// Locks `file` against other cardstow runs, not waiting: a write lock on
// one byte far past any record's end (POSIX: an open file description lock
// at 2^62), which a reader's lock on the whole file does not keep from its
// owner. A file system without locks is no reason to refuse.
file_holder lock_file(record_handle& file);

// After open_entry failed with EBUSY: who holds `entry` open (Windows);
// nobody elsewhere.
file_holder holder_of(const record_entry& entry);

// What `file` is; what `leaf` in the folder of `entry` is, not followed if
// a link (ENOENT for no such entry); what `name` as typed leads to from the
// current folder, links followed; what standard input (0), output (1) or
// error (2) is. Each returns 0 or an errno.
int facts_of(const record_handle& file, file_facts& facts);
int facts_of_entry(const record_entry& entry, std::string_view leaf,
                   file_facts& facts);
int facts_of_name(const char* name, file_facts& facts);
int facts_of_standard_stream(int stream, file_facts& facts);

// Gives `to`, a file this run just created, what `from` has, never making
// it more open meanwhile: without an ACL on `from`, what a folder's default
// ACL put on `to` is removed; then the ACL and the other extended
// attributes are copied (not file capabilities), then the mode without its
// set-user-ID, set-group-ID and sticky bits, then the owner and group
// (only where they differ). What the file system cannot keep is skipped.
// Returns 0, EPERM when the owner or group differ and cannot be set, or the
// errno of removing the default ACL. Windows and memory: 0.
int copy_metadata(const record_handle& from, record_handle& to);

// Windows: whether `file`, which this run created, goes when its last
// handle closes, even by a forced kill (FileDispositionInfo). Elsewhere:
// nothing.
void set_delete_at_close(record_handle& file, bool delete_it);

// Writes all of `bytes` to `file`, each "\n" as this platform's text line
// end: done; failed with the errno; interrupted when an ending signal came
// while a reader that does not read (a FIFO written in place) kept the write
// waiting (signals/waiting_posix.h). Bytes before either may be in the file.
io_result write_file(record_handle& file, std::string_view bytes);

// Empties `file` (a file on disk; anything else is left as it is). Returns 0
// or the errno.
int empty_file(record_handle& file);

// Puts what was written to `file` on stable storage; what cannot be synced
// (a terminal, a pipe, /dev/null) is no failure. Returns 0 or the errno.
int sync_file(record_handle& file);

// Puts the entries of the folder of `entry` on stable storage: that folder
// opened for reading and synced, or where it cannot be opened (no read
// permission, no descriptor left), the file system `file` is on. Returns 0
// or the errno of the sync.
int sync_folder(const record_entry& entry, record_handle& file);

// Puts `new_leaf` in place of the leaf of `entry`, in its folder, in one
// step: the name leads to the old file or to the new one, never to neither.
// Returns 0 or the errno.
int replace_entry(const record_entry& entry, std::string_view new_leaf);

// Removes `leaf` from the folder of `entry` when it is still the file `id`.
void remove_entry(const record_entry& entry, std::string_view leaf,
                  const file_identity& id);

// Removes from the folder of `entry` what killed runs left: names that
// `stem` starts and is_leftover_name accepts, of regular files with one
// link, owned by the run's user, that no run holds locked. Windows: nothing
// (a new file is deleted when its run ends, however it ends).
void remove_leftovers(const record_entry& entry, std::string_view stem);

// Whether `name` is `stem` (".hero.TXT.cardstow-new", or the shorter
// ".cardstow-new"), alone or followed by "." and six letters or digits.
inline bool is_leftover_name(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem)) return false;
  name.remove_prefix(stem.size());
  if (name.empty()) return true;
  if (name.size() != 7 || name[0] != '.') return false;
  for (const char c : name.substr(1)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                       (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// A number no one can guess (the system's random source), for names.
std::uint64_t unpredictable_number();

// Closes `file`, which is then closed whatever the outcome. Returns 0 or the
// errno.
int close_file(record_handle& file);

inline record_handle& record_handle::operator=(record_handle&& other) noexcept {
  if (this != &other) {
    if (value != -1) close_file(*this);
    value = other.value;
    may_block = other.may_block;
    other.value = -1;
  }
  return *this;
}

inline record_handle::~record_handle() {
  if (value != -1) close_file(*this);
}

#endif  // CARDSTOW_RECORD_FILE_SYSTEM_H_
