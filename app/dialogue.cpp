// The questionnaire and the flow of one run, from the start-up screen to the
// thanks line.
#include "app/dialogue.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/console_streams.h"
#include "console/answer_reading.h"
#include "record/file_names.h"
#include "record/record_file.h"
#include "signals/ending_signals.h"
#include "text/shown_name.h"

namespace {

// One line of the start-up screen between the frame's two edges.
void print_framed(std::ostream& out, char left, std::string_view inside,
                  char right) {
  out << "        " << left << inside << right << std::endl;
}

void print_thanks(std::ostream& out) {
  out << "Thanks for using CARDSTOW." << std::endl;
}

// Reports on `err` why the record could not be stored, then thanks the user
// on `out`. Returns the exit status for a record not stored.
int give_up(std::ostream& out, std::ostream& err, std::string_view problem) {
  err << "cardstow: " << problem << std::endl;
  print_thanks(out);
  return 1;
}

// The name for a message: quoted, shown safely, and marked when only its
// start is known.
std::string quoted(const text_field& file_name, bool cut = false) {
  return '"' + shown_name(text_of(file_name)) + (cut ? "...\"" : "\"");
}

// Why console input could not be read, for a message.
std::string read_failure(const console_io& console) {
  const int error = console.input.state().error;
  std::string problem = "cannot read standard input";
  if (error != 0) problem += std::string(": ") + std::strerror(error);
  return problem;
}

// Whether console input can no longer be read: a read error or an ending
// signal came. No later prompt is shown then.
bool cut_off(const console_io& console) {
  const io_status now = console.input.state().status;
  return now == io_status::failed || now == io_status::interrupted;
}

// Asks for a text answer of `kind`: a line editor holds a text answer to the
// bytes it keeps (never a file name, which is refused whole when too long).
text_read ask_text(console_io& console, std::string_view prompt,
                   text_field& field, answer_kind kind = answer_kind::text) {
  field[0] = '\0';
  if (cut_off(console)) return text_read::ended;
  const std::size_t bytes = kind == answer_kind::text ? answer_capacity - 1 : 0;
  read_answer(console, prompt, kind, bytes);
  return read_text_answer(console.in, field);
}

// Asks for a number until a valid one comes or input ends: an invalid one
// is refused, the rest of its line dropped, and the prompt shown again.
void ask_number(console_io& console, std::string_view prompt,
                std::int32_t& field) {
  while (!cut_off(console)) {
    read_answer(console, prompt, answer_kind::numbers, 0);
    if (read_number_answer(console.in, field) != number_read::invalid) return;
    console.out << invalid_number_message << std::endl;
    if (!console.in.good()) return;
  }
}

void ask_questionnaire(console_io& console, character_record& record) {
  ask_text(console, "Character Name: ", record.name);
  ask_number(console, "Level: ", record.level);
  ask_number(console, "Strength: ", record.strength);
  ask_number(console, "Perception: ", record.perception);
  ask_number(console, "Endurance: ", record.endurance);
  ask_number(console, "Charisma: ", record.charisma);
  ask_number(console, "Intelligence: ", record.intelligence);
  ask_number(console, "Agility: ", record.agility);
  ask_number(console, "Luck: ", record.luck);
  discard_rest_of_line(console.in);
  ask_text(console, "First Trait: ", record.first_trait);
  ask_text(console, "Second Trait: ", record.second_trait);
  ask_text(console, "First Tag: ", record.first_tag);
  ask_text(console, "Second Tag: ", record.second_tag);
  ask_text(console, "Third Tag: ", record.third_tag);
  ask_number(console,
             "How many Perks do you need to enter: ", record.perk_count);
  discard_rest_of_line(console.in);
}

// Asks for up to perk_count perks, writing each before the next is asked.
// Stops early once console input has ended, failed or been interrupted; a
// perk an ending signal cut short is not written.
void ask_perks(console_io& console, record_file& file,
               character_record& record) {
  for (std::int32_t asked = 0; asked < record.perk_count && console.in.good();
       ++asked) {
    if (ask_text(console, "Enter perk: ", record.current_perk) ==
            text_read::ended ||
        ending_signal() != 0) {
      break;
    }
    write_perk(file, text_of(record.current_perk));
  }
}

// Ends a run an ending signal cut short: the record as interrupt_record_file
// leaves it, nothing said. Returns the exit status, which the signal then
// overrides.
int interrupted(record_file& file) {
  interrupt_record_file(file);
  return 1;
}

// A failed step's reason, as the system words its errno.
std::string reason_of(const record_result& result) {
  return std::strerror(result.error);
}

// Why the record file `file_name` was not opened, from what
// open_record_file returned.
std::string open_refusal(const text_field& file_name,
                         const record_result& result) {
  const std::string name = quoted(file_name);
  switch (result.what) {
    case record_outcome::answers_file:
      return name +
             " is the file the answers are read from; nothing was stored";
    case record_outcome::console_output:
      return name + " is the file console output goes to; nothing was stored";
    case record_outcome::other_run:
      return name +
             " is being written by another cardstow run; nothing was stored";
    case record_outcome::locked_by_program:
      return name + " is locked by another program; nothing was stored";
    case record_outcome::open_in_program:
      return name + " is open in another program; nothing was stored";
    case record_outcome::dangling_link:
      return name +
             " is a link to a file that does not exist; nothing was stored";
    case record_outcome::cannot_replace:
      return "cannot store a record in " + name + ": " + reason_of(result) +
             "; its previous record is kept";
    default:
      return "cannot open " + name + " for writing: " + reason_of(result);
  }
}

// Why the record was not stored under `file_name`, from what
// close_record_file returned.
std::string store_failure(const text_field& file_name,
                          const record_result& result) {
  const std::string name = quoted(file_name);
  switch (result.what) {
    case record_outcome::not_put_in_place:
      return "cannot put the record in place of " + name + ": " +
             (result.error != 0 ? reason_of(result)
                                : "it was removed or replaced meanwhile") +
             "; it is kept in \"" + shown_name(result.file) + "\"" +
             (result.previous_kept ? ", and the previous record is kept" : "");
    case record_outcome::name_moved:
      return name +
             " was removed or replaced while the record was written; the "
             "record is not stored there";
    case record_outcome::folder_not_synced:
      return "cannot sync the folder of " + name + ": " + reason_of(result) +
             "; the record is written but may not survive a power cut";
    default:
      return "cannot write the record to " + name + ": " + reason_of(result) +
             (result.previous_kept ? "; its previous record is kept" : "");
  }
}

}  // namespace

void show_title_screen(std::ostream& out) {
  const std::string stars(60, '*');
  const std::string blank(60, ' ');
  print_framed(out, '/', stars, '\\');
  print_framed(out, '*', blank, '*');
  print_framed(out, '*',
               "                Cardstow Roster Sheet Keeper                ",
               '*');
  print_framed(out, '*',
               "             Written by the cardstow developers             ",
               '*');
  print_framed(out, '*',
               "                                              Verson 1.0    ",
               '*');
  print_framed(out, '*', blank, '*');
  print_framed(out, '\\', stars, '/');
  out << std::endl << std::endl;
}

int fill_in_record(const text_field& file_name, console_io& console,
                   std::ostream& err, bool output_is_terminal) {
  std::ostream& out = console.out;
  record_file file;
  const record_result opened = open_record_file(file, file_name.data());
  if (opened.what != record_outcome::done) {
    return give_up(out, err, open_refusal(file_name, opened));
  }
  character_record record;
  ask_questionnaire(console, record);
  if (ending_signal() != 0) return interrupted(file);
  if (cut_off(console)) {
    interrupt_record_file(file);
    return give_up(out, err, read_failure(console) + "; nothing was stored");
  }
  // A failed write is reported once the dialogue has run to its end.
  start_record(file, record);
  ask_perks(console, file, record);
  // Also one that came after the last wait, before the record is closed.
  if (check_ending_signal() != 0) return interrupted(file);
  const record_result closed = close_record_file(file);
  if (ending_signal() != 0) return interrupted(file);
  int status = 0;
  if (closed.what != record_outcome::done) {
    status = give_up(out, err, store_failure(file_name, closed));
  } else {
    // Scripts read the name from piped output as it was typed.
    out << std::endl
        << "All this information has been stored in "
        << (output_is_terminal ? shown_name(text_of(file_name))
                               : std::string(text_of(file_name)))
        << std::endl;
    print_thanks(out);
  }
  if (!cut_off(console)) return status;
  // The sheet and the perks typed so far are stored; the rest is lost.
  err << "cardstow: " << read_failure(console) << std::endl;
  return 1;
}

int run_dialogue(console_io& console, std::ostream& err,
                 bool output_is_terminal) {
  std::ostream& out = console.out;
  show_title_screen(out);
  text_field file_name{};
  const text_read got =
      ask_text(console, "Enter a file name followed by .TXT: ", file_name,
               answer_kind::file_name);
  if (ending_signal() != 0) return 1;
  if (cut_off(console)) {
    return give_up(out, err, read_failure(console) + "; nothing was stored");
  }
  if (got == text_read::cut) {
    return give_up(out, err,
                   "file name " + quoted(file_name, true) +
                       " is longer than 29 bytes; nothing was stored");
  }
  if (got == text_read::nul) {
    // The system would take the name only up to the NUL: another file.
    return give_up(out, err,
                   "file name " + quoted(file_name, true) +
                       " holds a NUL byte; nothing was stored");
  }
  if (file_name[0] == '\0') {
    return give_up(out, err, "no file name given; nothing was stored");
  }
  if (const char* reason = name_refusal(text_of(file_name))) {
    // The system would open another file, or a device, under this name.
    return give_up(out, err,
                   "file name " + quoted(file_name) + " " + reason +
                       "; nothing was stored");
  }
  return fill_in_record(file_name, console, err, output_is_terminal);
}

int report_console_failures(int status, int write_error, std::ostream& err) {
  if (write_error == 0) return status;
  err << "cardstow: cannot write standard output: "
      << std::strerror(write_error) << std::endl;
  return 1;
}
