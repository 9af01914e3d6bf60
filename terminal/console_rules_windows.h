// A decision of the Windows console code, apart from the console calls so
// that it can be tested: whether a run waits before its console window
// closes. (Which errno reports a failed read or write:
// signals/windows_errors.h.)
#ifndef CARDSTOW_TERMINAL_CONSOLE_RULES_WINDOWS_H_
#define CARDSTOW_TERMINAL_CONSOLE_RULES_WINDOWS_H_

// Whether the run ends by asking for Enter before its console window
// closes: when the console belongs to this process alone
// (`console_processes`, the count GetConsoleProcessList gives, is 1: started
// by a double-click, not from a shell's console, which counts the shell too;
// 0 when there is no console) and neither standard input nor standard output
// is redirected.
bool keeps_window_open(unsigned long console_processes, bool input_is_console,
                       bool output_is_console);

#endif  // CARDSTOW_TERMINAL_CONSOLE_RULES_WINDOWS_H_
