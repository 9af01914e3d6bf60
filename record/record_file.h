// The record file: opening it once, its fixed line layout, appending perk
// lines, and putting it in place, synced, with every outcome told as a
// result that the dialogue words.
#ifndef CARDSTOW_RECORD_RECORD_FILE_H_
#define CARDSTOW_RECORD_RECORD_FILE_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "record/character_record.h"

// What happened to the record.
enum class record_outcome {
  done,  // the step went well (close: the record is stored under its name)
  // Refused by open_record_file, with nothing created or changed:
  answers_file,       // the file or pipe standard input reads
  console_output,     // the file standard output or error writes
  other_run,          // another cardstow run is writing it
  locked_by_program,  // another program holds a write lock on it (POSIX)
  open_in_program,    // another program has it open (Windows)
  dangling_link,      // a symbolic link to a file that does not exist
  cannot_open,        // `error`: it cannot be opened or created for writing
  cannot_replace,     // `error`: no new file can be made beside the existing
                      // record, which is kept
  // Of writing and closing:
  write_failed,       // `error`: a write, sync or close failed
  not_put_in_place,   // complete and synced in `file`, not renamed: `error`,
                      // or 0 when the name no longer led to the old record
  name_moved,         // the name no longer leads to the record written
  folder_not_synced,  // `error`: stored under its name, folder not synced
  interrupted,        // the record was interrupted (interrupt_record_file,
                      // or a write a signal interrupted: `error` EINTR)
};

struct record_result {
  record_outcome what = record_outcome::done;
  int error = 0;     // the system's errno; 0 when none
  std::string file;  // not_put_in_place: the path of the new file kept
  bool previous_kept = false;  // a record the name held is kept whole
};

// The record file being written. Opaque: only the functions below use it.
struct record_state;
struct record_file {
  record_file();
  ~record_file();
  record_file(const record_file&) = delete;
  record_file& operator=(const record_file&) = delete;

  std::unique_ptr<record_state> state;
};

// Opens `name` (UTF-8) for writing, resolved once, creating the file when
// it is missing, and locks it against other runs; after the lock, the name
// must still lead to the locked file (another run may just have replaced
// it), else it is opened again, three times at most (then other_run). An
// existing regular file is replaced through a new file beside it, named
// ".NAME.cardstow-new.XXXXXX" (".cardstow-new.XXXXXX" where that name is
// too long), XXXXXX chosen at random, created readable by the run's user
// alone, then given the old record's ACL, extended attributes, mode and
// owner; what killed runs of this user left under such names goes. The
// existing file keeps its content until close_record_file. It is written
// in place only when it has more than one link, is a mount point or no
// regular file, when the folder refuses new files (EACCES, EPERM) or when
// its owner or group differ and cannot be set; any other failure to make
// the new file refuses it (cannot_replace). Before anything is created, the
// file or pipe standard input reads and the file standard output or error
// writes are refused. On a refusal nothing is left.
record_result open_record_file(record_file& file, const char* name);

// Writes the record sheet (emptying the file first when written in place).
// Returns done, or the first failure on `file`, after which later writes do
// nothing and close_record_file reports it; the result is `file`'s, good
// until its next call.
const record_result& start_record(record_file& file,
                                  const character_record& record);

// Writes one perk line to `file`; as start_record.
const record_result& write_perk(record_file& file, std::string_view perk);

// Flushes and syncs the record. A new file beside the old record is closed
// and, once the name in the folder is checked to be still the old record,
// renamed over it; then the folder is synced (a new name's too); written in
// place, the file is closed. The record is stored (done) only when `name`,
// looked up again as typed, leads to the record written (else name_moved).
// A failed write or sync removes a new file beside the old record, which is
// kept (previous_kept); a failed rename, or a name that no longer led to the
// old record, keeps the complete new file (not_put_in_place).
record_result close_record_file(record_file& file);

// Ends a record that will not be completed: a run interrupted by a signal,
// or whose input failed before the sheet. Replacing a record, the new file
// is removed and the old record kept whole (previous_kept). A new name
// keeps nothing before the sheet (the file this run created is removed
// while it is still empty and still its own) and the sheet and the perks so
// far, synced, once it is written; written in place, what was written is
// synced. Returns interrupted, or write_failed when the sync failed.
record_result interrupt_record_file(record_file& file);

// Writes lines 1 to 18 of the record, from its title through "Perks:". Every
// line is flushed once written. Stream failures are left in `out`'s state.
void write_record_sheet(std::ostream& out, const character_record& record);

// Writes one perk line: the text alone and a line end, flushed.
void write_perk_line(std::ostream& out, std::string_view perk);

#endif  // CARDSTOW_RECORD_RECORD_FILE_H_
