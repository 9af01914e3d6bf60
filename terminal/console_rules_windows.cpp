// The window's end for the Windows console.
#include "terminal/console_rules_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool keeps_window_open(unsigned long console_processes, bool input_is_console,
                       bool output_is_console) {
  return console_processes == 1 && input_is_console && output_is_console;
}
