// The record sheet the tests expect, spelled out once: the 18 lines that any
// answers make, and the answers of the README session with their sheet.
#ifndef CARDSTOW_TESTS_RECORD_SHEET_H_
#define CARDSTOW_TESTS_RECORD_SHEET_H_

#include <string>

// The answers a sheet shows, in the order they are asked; numbers as the
// record writes them. Unanswered: empty texts and zeros.
struct sheet_answers {
  std::string name = {};
  std::string level = "0";
  std::string strength = "0";
  std::string perception = "0";
  std::string endurance = "0";
  std::string charisma = "0";
  std::string intelligence = "0";
  std::string agility = "0";
  std::string luck = "0";
  std::string first_trait = {};
  std::string second_trait = {};
  std::string first_tag = {};
  std::string second_tag = {};
  std::string third_tag = {};
};

// Lines 1 to 18 of the record of `a`, from the title through "Perks:".
inline std::string sheet_lines(const sheet_answers& a) {
  return "Ironvale Scout Corps Personal Record\n"
         "\n"
         "Name: " +
         a.name + "\n" + "Level: " + a.level + "\n" +
         "\n"
         "ST: " +
         a.strength + "      IN: " + a.intelligence + "\n" +
         "PE: " + a.perception + "      AG: " + a.agility + "\n" +
         "EN: " + a.endurance + "      LK: " + a.luck + "\n" +
         "CH: " + a.charisma + "\n" +
         "\n"
         "Traits: " +
         a.first_trait + "\n" + "        " + a.second_trait + "\n" +
         "\n"
         "Tags:   " +
         a.first_tag + "\n" + "        " + a.second_tag + "\n" + "        " +
         a.third_tag + "\n" +
         "\n"
         "Perks:\n";
}

// The answers of the README session from the character name to the tags.
inline const std::string mara_answers =
    "Mara Voss\n12\n6\n7\n5\n4\n8\n9\n3\nFast Shot\nSmall Frame\nGuns\n"
    "Lockpick\nSpeech\n";

// The record of those answers through its "Perks:" line.
inline const std::string mara_sheet =
    sheet_lines({.name = "Mara Voss",
                 .level = "12",
                 .strength = "6",
                 .perception = "7",
                 .endurance = "5",
                 .charisma = "4",
                 .intelligence = "8",
                 .agility = "9",
                 .luck = "3",
                 .first_trait = "Fast Shot",
                 .second_trait = "Small Frame",
                 .first_tag = "Guns",
                 .second_tag = "Lockpick",
                 .third_tag = "Speech"});

#endif  // CARDSTOW_TESTS_RECORD_SHEET_H_
