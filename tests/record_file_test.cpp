// The record file's layout, byte for byte, and its open and close outcomes.
#include "record/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/dialogue.h"
#include "memory_console.h"
#include "platform.h"
#include "record/file_names.h"
#include "record/file_system.h"
#include "record_sheet.h"

namespace {

text_field text(std::string_view s) {
  text_field field{};
  s.copy(field.data(), answer_capacity - 1);
  return field;
}

std::string sheet_of(const character_record& record) {
  std::ostringstream out;
  write_record_sheet(out, record);
  return out.str();
}

TEST(WriteRecordSheet, FullRecord) {
  character_record r;
  r.name = text("Mara Voss");
  r.level = 12;
  r.strength = 6;
  r.perception = 7;
  r.endurance = 5;
  r.charisma = 4;
  r.intelligence = 8;
  r.agility = 9;
  r.luck = 3;
  r.first_trait = text("Fast Shot");
  r.second_trait = text("Small Frame");
  r.first_tag = text("Guns");
  r.second_tag = text("Lockpick");
  r.third_tag = text("Speech");
  r.perk_count = 2;
  EXPECT_EQ(sheet_of(r), mara_sheet);
}

TEST(WriteRecordSheet, EmptyFieldsLeaveLabelsOnly) {
  EXPECT_EQ(sheet_of(character_record{}), sheet_lines({}));
}

TEST(WriteRecordSheet, NumbersInShortestFormSecondColumnUneven) {
  character_record r;
  r.level = -2147483647 - 1;
  r.strength = 10;
  r.perception = 5;
  r.endurance = -2;
  r.charisma = 2147483647;
  r.intelligence = -1;
  r.agility = 7;
  r.luck = 0;
  const std::string sheet = sheet_of(r);
  EXPECT_NE(sheet.find("Level: -2147483648\n"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("ST: 10      IN: -1\n"
                       "PE: 5      AG: 7\n"
                       "EN: -2      LK: 0\n"
                       "CH: 2147483647\n"),
            std::string::npos)
      << sheet;
}

TEST(WritePerkLine, TextAloneOnItsLine) {
  std::ostringstream out;
  for (const char* perk : {"Toughness", "", "  Lead Belly"}) {
    write_perk_line(out, perk);
  }
  EXPECT_EQ(out.str(), "Toughness\n\n  Lead Belly\n");
}

TEST(RecordFile, FailuresCarryTheSystemReason) {
  struct failure_case {
    const char* name;
    int error;
  };
  const failure_case cases[] = {
      {"/nonexistent-dir/x.TXT", ENOENT},
      {"/", directory_open_error},
      // Windows cannot even spell a name that is no UTF-8.
      {"/nonexistent-dir/\xff.TXT", on_windows ? EILSEQ : ENOENT},
  };
  for (const failure_case& c : cases) {
    record_file file;
    const record_result opened = open_record_file(file, c.name);
    EXPECT_EQ(opened.what, record_outcome::cannot_open) << "name: " << c.name;
    EXPECT_EQ(opened.error, c.error) << "name: " << c.name;
  }
  if (on_windows) return;  // no /dev/full
  record_file full;
  ASSERT_EQ(open_record_file(full, "/dev/full").what, record_outcome::done);
  EXPECT_EQ(write_perk(full, "lost").error, ENOSPC);
  const record_result closed = close_record_file(full);
  EXPECT_EQ(closed.what, record_outcome::write_failed);
  EXPECT_EQ(closed.error, ENOSPC);
}

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A file name of this test process of at most 29 bytes, free for a record.
std::string fresh_name(const char* stem) {
  const std::string name =
      "/tmp/" + std::string(stem) + std::to_string(getpid()) + ".TXT";
  std::remove(name.c_str());
  return name;
}

// A perk that crosses a file-size limit lifted before the next perk: the
// first reason is kept, the rest of that perk and every later one are
// dropped, and nothing already written is written again.
TEST(RecordFile, AFailedWriteEndsTheWriting) {
  const std::string name = fresh_name("cs-limit-");
  record_file file;
  ASSERT_EQ(open_record_file(file, name.c_str()).what, record_outcome::done);
  ASSERT_EQ(start_record(file, character_record{}).what, record_outcome::done);
  const std::string sheet = content_of(name);
  if (!limit_file_size(static_cast<long long>(sheet.size()) + 5)) {
    GTEST_SKIP() << "no file-size limit can be set here";
  }
  write_perk(file, "abcdefghij");
  ASSERT_TRUE(limit_file_size(-1));
  write_perk(file, "after the limit");
  EXPECT_EQ(close_record_file(file).error, EFBIG);
  EXPECT_EQ(content_of(name), sheet + "abcde");
  std::remove(name.c_str());
}

// The record is synced, and its folder too, before the report line; a
// failed sync or close is reported instead of it, and an existing record is
// then kept as it was.
TEST(RecordFile, SyncedBeforeItIsReported) {
  struct sync_case {
    const char* label;
    bool existing;
    file_call failing;
    int error;
    int syncs;  // of a run where nothing fails
  };
  const sync_case cases[] = {
      {"new file", false, file_call::sync, 0, 2},
      {"existing file", true, file_call::sync, 0, 2},
      {"sync of a new file fails", false, file_call::sync, EIO, 0},
      {"sync of an existing file fails", true, file_call::sync, EIO, 0},
      {"close fails", true, file_call::close, EIO, 0},
      {"rename fails", true, file_call::rename, EXDEV, 0},
  };
  for (const sync_case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = fresh_name("cs-sync-");
    if (c.existing) std::ofstream(name) << "old\n";
    memory_console console(name + "\nMara\n1\n");
    std::ostringstream err;
    std::vector<bool> reported_at_sync;
    const auto before_sync = [&] {
      reported_at_sync.push_back(console.out.str().find("stored") !=
                                 std::string::npos);
    };
    text_field field{};
    name.copy(field.data(), answer_capacity - 1);
    if (!fail_file_call(file_call::sync, 0, before_sync)) {
      GTEST_SKIP() << "file calls cannot be made to fail here";
    }
    if (c.error != 0) fail_file_call(c.failing, c.error, before_sync);
    const int status = fill_in_record(field, console.io, err);
    fail_file_call(file_call::sync, 0, {});
    fail_file_call(file_call::close, 0, {});
    fail_file_call(file_call::rename, 0, {});
    // The new file kept is named in the message.
    const std::string kept_at = "it is kept in \"";
    const std::size_t at = err.str().find(kept_at);
    const std::string kept =
        at == std::string::npos
            ? std::string()
            : err.str().substr(at + kept_at.size(),
                               err.str().find('"', at + kept_at.size()) - at -
                                   kept_at.size());
    if (c.error == 0) {
      EXPECT_EQ(status, 0) << err.str();
      EXPECT_EQ(reported_at_sync,
                std::vector<bool>(static_cast<std::size_t>(c.syncs), false));
      EXPECT_NE(console.out.str().find("stored in " + name), std::string::npos);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(console.out.str().find("stored"), std::string::npos)
          << console.out.str();
      const std::string reason = std::strerror(c.error);
      EXPECT_EQ(
          err.str(),
          c.failing == file_call::rename
              ? "cardstow: cannot put the record in place of \"" + name +
                    "\": " + reason + "; it is kept in \"" + kept +
                    "\", and the previous record is kept\n"
              : "cardstow: cannot write the record to \"" + name +
                    "\": " + reason +
                    (c.existing ? "; its previous record is kept\n" : "\n"));
      if (c.existing) {
        EXPECT_EQ(content_of(name), "old\n");
      }
      // The whole record, synced, is kept under the new file's name.
      const std::string empty = sheet_of({});
      const std::string record_end =
          "Level: 1\n" + empty.substr(empty.find("Level: 0\n") + 9);
      EXPECT_EQ(content_of(kept).ends_with(record_end),
                c.failing == file_call::rename)
          << content_of(kept);
      EXPECT_TRUE(kept.empty() || kept.starts_with("/tmp/." + name.substr(5) +
                                                   ".cardstow-new."))
          << kept;
    }
    std::remove(name.c_str());
    if (!kept.empty()) std::remove(kept.c_str());
  }
}

// A record written in place (the file has a second hard link) whose
// emptying fails: nothing is written after it, and closing reports it.
TEST(RecordFile, NothingIsWrittenAfterAFailedStart) {
  const std::string name = fresh_name("cs-start-");
  if (!fail_file_call(file_call::truncate, 0, {})) {
    GTEST_SKIP() << "file calls cannot be made to fail here";
  }
  std::ofstream(name) << "old\n";
  const std::string twin = name + ".twin";
  std::error_code error;
  std::filesystem::create_hard_link(name, twin, error);
  ASSERT_FALSE(error) << error.message();
  record_file file;
  ASSERT_EQ(open_record_file(file, name.c_str()).what, record_outcome::done);
  fail_file_call(file_call::truncate, EIO, {});
  EXPECT_EQ(start_record(file, character_record{}).error, EIO);
  fail_file_call(file_call::truncate, 0, {});
  write_perk(file, "perk");
  EXPECT_EQ(close_record_file(file).error, EIO);
  EXPECT_EQ(content_of(name), "");
  std::remove(name.c_str());
  std::remove(twin.c_str());
}

// An interrupted run, before the sheet or during the perks: replacing a
// record, the old record stays whole and the new file goes; a new name keeps
// nothing before the sheet and what was written after it; written in place
// (a second hard link), what was written stays.
TEST(RecordFile, AnInterruptKeepsTheOldRecordOrWhatWasWritten) {
  struct interrupt_case {
    const char* label;
    const char* old;  // the record before the run; nullptr: none
    bool twin;        // the record has a second hard link
    bool sheet;       // interrupted once the sheet and a perk are written
    std::vector<std::string> entries;
    std::string record;  // r.TXT afterwards
  };
  const std::string written = file_bytes(sheet_lines({}) + "perk\n");
  const interrupt_case cases[] = {
      {"replacing, before the sheet",
       "old\n",
       false,
       false,
       {"r.TXT"},
       "old\n"},
      {"replacing, during the perks", "old\n", false, true, {"r.TXT"}, "old\n"},
      {"a new name, before the sheet", nullptr, false, false, {}, ""},
      {"a new name, during the perks",
       nullptr,
       false,
       true,
       {"r.TXT"},
       written},
      {"in place, before the sheet",
       "old\n",
       true,
       false,
       {"r.TXT", "twin"},
       "old\n"},
      {"in place, during the perks",
       "old\n",
       true,
       true,
       {"r.TXT", "twin"},
       written},
  };
  namespace fs = std::filesystem;
  for (const interrupt_case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dir = fs::temp_directory_path() /
                         ("cs-interrupt-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directory(dir);
    const std::string name = (dir / "r.TXT").string();
    if (c.old != nullptr) std::ofstream(name, std::ios::binary) << c.old;
    if (c.twin) fs::create_hard_link(name, dir / "twin");
    record_file file;
    ASSERT_EQ(open_record_file(file, name.c_str()).what, record_outcome::done);
    if (c.sheet) {
      start_record(file, character_record{});
      write_perk(file, "perk");
    }
    const record_result ended = interrupt_record_file(file);
    EXPECT_EQ(ended.what, record_outcome::interrupted);
    EXPECT_EQ(ended.previous_kept, c.old != nullptr && !c.twin);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
      entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(content_of(name), c.record);
    fs::remove_all(dir);
  }
}

// Windows would open another file or a device under these names; elsewhere
// every name is the system's to judge.
#ifndef _WIN32
// A sync puts what was written on stable storage (on macOS with F_FULLFSYNC,
// fsync where the file system refuses it); what cannot be synced, a pipe or
// a device, is no failure, and a descriptor that is no file is one.
TEST(RecordFile, SyncsWhatCanBeSynced) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string name = fresh_name("cs-sync-");
  const struct {
    const char* what;
    int fd;
    int error;
  } cases[] = {
      {"a file", open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 0},
      {"a pipe", ends[1], 0},
      {"/dev/null", open("/dev/null", O_WRONLY), 0},
      {"no file", 1000, EBADF},
  };
  for (const auto& c : cases) {
    record_handle file;
    file.value = c.fd;
    EXPECT_EQ(sync_file(file), c.error) << c.what;
    if (c.error != 0) file.value = -1;
  }
  close(ends[0]);
  std::remove(name.c_str());
}
#endif

TEST(NameRefusal, NamesWindowsWouldChangeOrTakeForADevice) {
  struct name_case {
    const char* name;
    bool refused_on_windows;
  };
  const name_case cases[] = {
      {"hero.TXT", false},
      {"h\xC3\xA9ros.TXT", false},
      {"c:\\saves/hero.TXT", false},
      {"Z:/hero.TXT", false},
      {"\\\\server\\share\\hero.TXT", false},
      {"//server/share/hero.TXT", false},
      {"\\\\.hidden\\share\\hero.TXT", false},
      {"./saves/../hero.TXT", false},
      {"nul\\hero.TXT", false},
      // The device namespace, where any device is reached.
      {"\\\\.\\COM10", true},
      {"//./GLOBALROOT/Device/Null", true},
      {"\\/.\\PhysicalDrive0", true},
      {"\\\\.", true},
      {"\\\\?\\C:\\hero.TXT", true},
      {"\\??\\C:\\hero.TXT", true},
      // Devices, by the last component's part before its first dot.
      {"NUL.TXT", true},
      {"aux.txt", true},
      {"Com1.TXT", true},
      {"lpt9", true},
      {"saves\\con.tar.gz", true},
      {"NUL .TXT", true},
      {"CONOUT$", true},
      {"COM\u00B9.TXT", true},
      {"COM0.TXT", false},
      {"COM10.TXT", false},
      {"console.TXT", false},
      {"hero.NUL", false},
      // What Windows drops from the end of a name.
      {"hero.TXT.", true},
      {"hero.TXT ", true},
      {"saves/hero.", true},
      {"sub./hero.TXT", true},
      {"C:\\saves \\hero.TXT", true},
      {"\\\\server\\share.\\hero.TXT", true},
      {"...", true},
      // A folder, not a file.
      {"x.TXT\\.", true},
      {"x.TXT/..", true},
      {".", true},
      {"..", true},
      // A colon is a drive's, or names a stream of another file, or the
      // folder a drive was last in.
      {"a:b.TXT", true},
      {"C:\\a:b", true},
      {"C:hero.TXT", true},
      {"1:hero.TXT", true},
      // Characters no Windows name holds, wherever they stand.
      {"a<b.TXT", true},
      {"a>b.TXT", true},
      {"a\"b.TXT", true},
      {"a|b.TXT", true},
      {"hero?.TXT", true},
      {"*.TXT", true},
      {"dir\x1f/x.TXT", true},
  };
  for (const name_case& c : cases) {
    EXPECT_EQ(name_refusal(c.name) != nullptr,
              on_windows && c.refused_on_windows)
        << "name: " << c.name;
  }
}

}  // namespace
