// Opens, writes and puts in place the character record in its fixed
// plain-text layout: which file is written, and when it becomes the record.
#include "record/record_file.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "record/file_buffer.h"
#include "record/file_names.h"
#include "record/file_system.h"
#include "signals/ending_signals.h"

namespace {

constexpr std::string_view column_gap = "      ";
constexpr std::string_view indent = "        ";  // as wide as "Traits: "

// Tries to open the same name again when another run replaced it between
// this run's open and its lock.
constexpr int open_attempts = 3;

// Names tried for the new file before a run gives up on them.
constexpr int name_attempts = 8;

// Where the record is written.
enum class record_place {
  direct,    // a name that was new: the file this run created
  beside,    // a new file beside the existing record, renamed over it at
             // the end
  in_place,  // the existing file itself (open_record_file says when)
};

}  // namespace

struct record_state {
  std::string name;      // as typed
  record_entry entry;    // where the name leads
  record_handle target;  // beside: the existing record, locked till the end
  record_handle handle;  // what the record is written to
  file_output_buffer buffer{handle};
  std::ostream stream{&buffer};  // bad while no file is open
  std::string new_leaf;          // beside: the new file
  record_place place = record_place::direct;
  file_identity written;   // the file `handle` is
  file_identity replaced;  // beside: the existing record
  record_result failure;   // the first failure; done while none
  bool sheet = false;      // the sheet was written
};

record_file::record_file() : state(std::make_unique<record_state>()) {
  state->stream.setstate(std::ios::badbit);
}
record_file::~record_file() = default;

namespace {

record_result result_of(record_outcome what, int error = 0) {
  record_result result;
  result.what = what;
  result.error = error;
  return result;
}

// Which refusal the standard streams make of the file `facts` describes: the
// file or pipe standard input reads, the file standard output or error
// writes. A terminal is none of them.
std::optional<record_outcome> stream_refusal(const file_facts& facts) {
  for (int stream = 0; stream <= 2; ++stream) {
    file_facts console{};
    if (facts_of_standard_stream(stream, console) != 0 ||
        !same_file(console.id, facts.id) || facts.kind == file_kind::other) {
      continue;
    }
    if (stream == 0) return record_outcome::answers_file;
    if (facts.kind == file_kind::regular) return record_outcome::console_output;
  }
  return std::nullopt;
}

// What a file that another holds refuses.
std::optional<record_outcome> holder_refusal(file_holder holder) {
  if (holder == file_holder::other_run) return record_outcome::other_run;
  if (holder == file_holder::locking_program) {
    return record_outcome::locked_by_program;
  }
  if (holder == file_holder::opening_program) {
    return record_outcome::open_in_program;
  }
  return std::nullopt;
}

// Opens the record once, locked, into state.handle. `again` when the name no
// longer leads to the locked file.
record_result open_once(record_state& state, bool& again) {
  file_facts named{};
  if (facts_of_name(state.name.c_str(), named) == 0) {
    if (const auto refusal = stream_refusal(named)) return result_of(*refusal);
  }
  state.entry = record_entry{};
  if (const int error = resolve_entry(state.name.c_str(), state.entry)) {
    return result_of(record_outcome::cannot_open, error);
  }
  if (state.entry.dangling) return result_of(record_outcome::dangling_link);
  record_handle opened;
  bool created = false;
  if (const int error = open_entry(state.entry, opened, created)) {
    const auto refusal =
        error == EBUSY ? holder_refusal(holder_of(state.entry)) : std::nullopt;
    return refusal ? result_of(*refusal)
                   : result_of(record_outcome::cannot_open, error);
  }
  file_facts facts{};
  if (const int error = facts_of(opened, facts)) {
    return result_of(record_outcome::cannot_open, error);
  }
  std::optional<record_outcome> refusal = stream_refusal(facts);
  if (!refusal && facts.kind == file_kind::regular) {
    refusal = holder_refusal(lock_file(opened));
    file_facts now{};
    again = !refusal && !created && !state.entry.follow &&
            (facts_of_entry(state.entry, state.entry.leaf, now) != 0 ||
             !same_file(now.id, facts.id));
  }
  if (refusal || again) {
    if (created) remove_entry(state.entry, state.entry.leaf, facts.id);
    return refusal ? result_of(*refusal) : record_result{};
  }
  state.written = facts.id;
  state.place = created ? record_place::direct
                : facts.kind != file_kind::regular || facts.links > 1 ||
                        facts.mount_point || state.entry.follow
                    ? record_place::in_place
                    : record_place::beside;
  state.handle = std::move(opened);
  return {};
}

// Six letters or digits no one can guess.
std::string random_suffix() {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t number = unpredictable_number();
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i) {
    suffix += alphabet[number % alphabet.size()];
    number /= alphabet.size();
  }
  return suffix;
}

// Creates the new file beside the record under `stem` and a random suffix
// into `fresh`, its leaf in state.new_leaf. Returns 0 or the errno.
int create_new_file(record_state& state, const std::string& stem,
                    record_handle& fresh) {
  int error = EEXIST;
  for (int attempt = 0; attempt < name_attempts && error == EEXIST; ++attempt) {
    state.new_leaf = stem + random_suffix();
    error = create_beside(state.entry, state.new_leaf, state.handle, fresh);
  }
  return error;
}

// Removes the new file beside the record, open in `fresh` or not.
void discard_new_file(record_state& state, record_handle& fresh) {
  if (fresh.value != -1) set_delete_at_close(fresh, true);
  remove_entry(state.entry, state.new_leaf, state.written);
  if (fresh.value != -1) close_file(fresh);
}

// Makes the new file beside the existing record in state.handle, which moves
// to state.target. Returns done, cannot_replace, or done with the place in
// place when the folder or the owner rules a new file out.
record_result open_beside(record_state& state) {
  const std::size_t start = last_component_start(state.entry.leaf);
  const std::string folder = state.entry.leaf.substr(0, start);
  std::string stem =
      folder + "." + state.entry.leaf.substr(start) + ".cardstow-new";
  record_handle fresh;
  int error = create_new_file(state, stem, fresh);
  if (error == ENAMETOOLONG) {
    stem = folder + ".cardstow-new";
    error = create_new_file(state, stem, fresh);
  }
  file_facts facts{};
  if (error == 0) error = facts_of(fresh, facts);
  const file_identity old = state.written;
  state.written = facts.id;
  if (error == 0) {
    set_delete_at_close(fresh, true);
    lock_file(fresh);  // no later run takes it for a leftover
    error = copy_metadata(state.handle, fresh);
    if (error != 0) discard_new_file(state, fresh);
  }
  if (error == EACCES || error == EPERM) {
    state.written = old;
    state.place = record_place::in_place;
    return {};
  }
  if (error != 0) return result_of(record_outcome::cannot_replace, error);
  remove_leftovers(state.entry, stem);
  state.replaced = old;
  state.target = std::move(state.handle);
  state.handle = std::move(fresh);
  return {};
}

// Opens the record and makes its new file; a refusal leaves nothing.
record_result open_and_place(record_state& state) {
  record_result result;
  bool again = true;
  for (int attempt = 0; attempt < open_attempts && again; ++attempt) {
    again = false;
    result = open_once(state, again);
  }
  if (again) result = result_of(record_outcome::other_run);
  if (result.what == record_outcome::done &&
      state.place == record_place::beside) {
    result = open_beside(state);
  }
  if (result.what == record_outcome::done &&
      state.place == record_place::direct) {
    set_delete_at_close(state.handle, true);
  }
  return result;
}

// Keeps the first failure of the stream, if any.
void note_write_error(record_state& state) {
  if (state.stream || state.failure.what != record_outcome::done) return;
  const io_result& written = state.buffer.result();
  state.failure = result_of(written.status == io_status::interrupted
                                ? record_outcome::interrupted
                                : record_outcome::write_failed,
                            written.error != 0 ? written.error : EIO);
  state.failure.previous_kept = state.place == record_place::beside;
}

// The path of the new file, for a message.
std::string new_file_path(const record_state& state) {
  const std::string& path = state.entry.path;
  return path.substr(0, last_component_start(path)) +
         state.new_leaf.substr(last_component_start(state.new_leaf));
}

// Ends a record that failed or will not be completed: a new file beside the
// old record is removed; a new name's file, while it is still empty; a
// record written in place is closed as it is.
void discard(record_state& state) {
  if (state.place == record_place::beside) {
    discard_new_file(state, state.handle);
  } else if (state.handle.value != -1) {
    file_facts facts{};
    if (state.place == record_place::direct &&
        facts_of(state.handle, facts) == 0 && facts.size == 0) {
      set_delete_at_close(state.handle, true);
      remove_entry(state.entry, state.entry.leaf, state.written);
    }
    close_file(state.handle);
  }
  if (state.target.value != -1) close_file(state.target);
}

// Whether `name` as typed leads to the record written.
bool leads_to_record(const record_state& state) {
  file_facts named{};
  return facts_of_name(state.name.c_str(), named) == 0 &&
         same_file(named.id, state.written);
}

// Closes the complete, synced new file and renames it over the old record,
// once the name in the folder is checked to be still that record.
record_result put_in_place(record_state& state) {
  set_delete_at_close(state.handle, false);
  if (const int error = close_file(state.handle)) {
    discard(state);
    record_result failed = result_of(record_outcome::write_failed, error);
    failed.previous_kept = true;
    return failed;
  }
  // A signal that came before the rename keeps the record it would replace.
  if (check_ending_signal() != 0) {
    discard(state);
    record_result cut = result_of(record_outcome::interrupted, EINTR);
    cut.previous_kept = true;
    return cut;
  }
  file_facts now{};
  int error = 0;
  if (facts_of_entry(state.entry, state.entry.leaf, now) == 0 &&
      same_file(now.id, state.replaced)) {
    error = replace_entry(state.entry, state.new_leaf);
    if (error == 0) return {};
  }
  record_result kept = result_of(record_outcome::not_put_in_place, error);
  kept.file = new_file_path(state);
  kept.previous_kept = error != 0;
  return kept;
}

// The last steps of a written record: in place, syncs its folder, checks
// its name.
record_result finish(record_state& state) {
  record_result result;
  if (state.place == record_place::beside) result = put_in_place(state);
  if (result.what == record_outcome::done &&
      state.place != record_place::in_place) {
    if (const int error =
            sync_folder(state.entry, state.target.value != -1 ? state.target
                                                              : state.handle)) {
      result = result_of(record_outcome::folder_not_synced, error);
    }
  }
  if (state.handle.value != -1) {
    const int error = close_file(state.handle);
    if (error != 0 && result.what == record_outcome::done) {
      result = result_of(record_outcome::write_failed, error);
    }
  }
  if (state.target.value != -1) close_file(state.target);
  if (result.what == record_outcome::done && !leads_to_record(state)) {
    result = result_of(record_outcome::name_moved);
  }
  return result;
}

// Flushes and syncs what was written: 0 or the first failure's errno.
int flush_and_sync(record_state& state) {
  state.stream.flush();
  note_write_error(state);
  if (state.failure.what != record_outcome::done) return state.failure.error;
  return sync_file(state.handle);
}

}  // namespace

record_result open_record_file(record_file& file, const char* name) {
  record_state& state = *file.state;
  state.name = name;
  const record_result result = open_and_place(state);
  if (result.what != record_outcome::done) {
    state.handle = record_handle{};
    state.target = record_handle{};
    return result;
  }
  state.stream.clear();
  return result;
}

const record_result& start_record(record_file& file,
                                  const character_record& record) {
  record_state& state = *file.state;
  if (state.failure.what == record_outcome::done &&
      state.place == record_place::in_place) {
    if (const int error = empty_file(state.handle)) {
      state.failure = result_of(record_outcome::write_failed, error);
    }
  }
  if (state.failure.what != record_outcome::done) {
    state.stream.setstate(std::ios::badbit);
    return state.failure;
  }
  write_record_sheet(state.stream, record);
  note_write_error(state);
  state.sheet = true;
  if (state.place == record_place::direct) {
    set_delete_at_close(state.handle, false);
  }
  return state.failure;
}

void write_record_sheet(std::ostream& out, const character_record& record) {
  out << "Ironvale Scout Corps Personal Record" << std::endl
      << std::endl
      << "Name: " << text_of(record.name) << std::endl
      << "Level: " << record.level << std::endl
      << std::endl
      << "ST: " << record.strength << column_gap
      << "IN: " << record.intelligence << std::endl
      << "PE: " << record.perception << column_gap << "AG: " << record.agility
      << std::endl
      << "EN: " << record.endurance << column_gap << "LK: " << record.luck
      << std::endl
      << "CH: " << record.charisma << std::endl
      << std::endl
      << "Traits: " << text_of(record.first_trait) << std::endl
      << indent << text_of(record.second_trait) << std::endl
      << std::endl
      << "Tags:   " << text_of(record.first_tag) << std::endl
      << indent << text_of(record.second_tag) << std::endl
      << indent << text_of(record.third_tag) << std::endl
      << std::endl
      << "Perks:" << std::endl;
}

// Straight to the stream buffer: one perk line is written for every perk
// typed, so this is the program's busiest write.
void write_perk_line(std::ostream& out, std::string_view perk) {
  if (!out) return;
  std::streambuf& buf = *out.rdbuf();
  const auto size = static_cast<std::streamsize>(perk.size());
  if (buf.sputn(perk.data(), size) != size ||
      buf.sputc('\n') == std::char_traits<char>::eof() || buf.pubsync() != 0) {
    out.setstate(std::ios::badbit);
  }
}

const record_result& write_perk(record_file& file, std::string_view perk) {
  record_state& state = *file.state;
  write_perk_line(state.stream, perk);
  note_write_error(state);
  return state.failure;
}

record_result close_record_file(record_file& file) {
  record_state& state = *file.state;
  if (state.handle.value == -1) return state.failure;
  if (const int error = flush_and_sync(state)) {
    if (state.failure.what == record_outcome::done) {
      state.failure = result_of(record_outcome::write_failed, error);
      state.failure.previous_kept = state.place == record_place::beside;
    }
    discard(state);
    return state.failure;
  }
  return finish(state);
}

record_result interrupt_record_file(record_file& file) {
  record_state& state = *file.state;
  record_result result = result_of(record_outcome::interrupted);
  result.previous_kept = state.place == record_place::beside;
  if (state.handle.value == -1) return result;
  if (state.place == record_place::beside || !state.sheet) {
    discard(state);
    return result;
  }
  int error = flush_and_sync(state);
  if (error == 0 && state.place == record_place::direct) {
    error = sync_folder(state.entry, state.handle);
  }
  close_file(state.handle);
  if (error != 0) return result_of(record_outcome::write_failed, error);
  return result;
}
