// The questionnaire and the flow of one run, from the start-up screen to the
// thanks line.
#include "app/dialogue.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/console_streams.h"
#include "app/shown_name.h"
#include "console/answer_reading.h"
#include "record/file_system.h"
#include "record/record_file.h"
#include "signals/ending_signals.h"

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

// Why the record file `file_name` was not opened: `error` is what
// open_record_file returned.
std::string open_refusal(const text_field& file_name, int error) {
  switch (error) {
    case refused_answers_file:
      return quoted(file_name) +
             " is the file the answers are read from; nothing was stored";
    case refused_console_output:
      return quoted(file_name) +
             " is the file console output goes to; nothing was stored";
    case refused_other_writer:
      return quoted(file_name) +
             " is being written by another cardstow run; nothing was stored";
    case refused_other_program:
      return quoted(file_name) +
             " is open in another program; nothing was stored";
  }
  return "cannot open " + quoted(file_name) +
         " for writing: " + std::strerror(error);
}

// Why the record in `file` was not stored under `file_name`, once
// close_record_file failed with `error`.
std::string store_failure(const text_field& file_name, const record_file& file,
                          int error) {
  const std::string reason = std::strerror(error);
  switch (file.failure) {
    case record_failure::rename:
      return "cannot put the record in place of " + quoted(file_name) + ": " +
             reason + "; it is kept in \"" + shown_name(file.new_name) +
             "\", and the previous record is kept";
    case record_failure::name_moved:
      return quoted(file_name) +
             " was removed or replaced while the record was written; the "
             "record is not stored there";
    case record_failure::entry:
      return "cannot sync the folder of " + quoted(file_name) + ": " + reason +
             "; the record is written but may not survive a power cut";
    case record_failure::none:
    case record_failure::write:
      break;
  }
  std::string problem =
      "cannot write the record to " + quoted(file_name) + ": " + reason;
  if (file.place == record_place::beside) {
    problem += "; its previous record is kept";
  }
  return problem;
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
  if (const int error = open_record_file(file, file_name.data()); error != 0) {
    return give_up(out, err, open_refusal(file_name, error));
  }
  character_record record;
  ask_questionnaire(console, record);
  if (ending_signal() != 0) return interrupted(file);
  if (cut_off(console)) {
    abandon_record_file(file);
    return give_up(out, err, read_failure(console) + "; nothing was stored");
  }
  start_record(file, record);
  ask_perks(console, file, record);
  if (ending_signal() != 0) return interrupted(file);
  const int error = close_record_file(file);
  if (ending_signal() != 0) return interrupted(file);
  int status = 0;
  if (error != 0) {
    status = give_up(out, err, store_failure(file_name, file, error));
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
