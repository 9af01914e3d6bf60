// Record names and the platform's rules on them: where a path's last
// component starts, and which names the platform would not open as typed.
// file_names_posix.cpp or file_names_windows.cpp, chosen by the build.
#ifndef CARDSTOW_RECORD_FILE_NAMES_H_
#define CARDSTOW_RECORD_FILE_NAMES_H_

#include <cstddef>
#include <string_view>

// Where the last component of the path `name` starts: after its last folder
// separator ("/"; on Windows "\\" and a drive's colon too), or 0.
std::size_t last_component_start(std::string_view name);

// Why this platform would not open the file `name` (UTF-8) names as typed,
// or nullptr when nothing stands against it: a short reason that follows the
// quoted name in a message ("names a device on Windows"). On Windows: a name
// in the device namespace (\\.\ or \\?\ with either slash, or \??\; UNC
// names of shares such as \\server\share\hero.TXT are allowed); a last path
// component whose part before its first dot is a device name (CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9, any case) or that is . or ..; any component but
// . and .. that ends in a dot or a space (Windows drops them); a colon other
// than that of a drive such as C:\ (so the drive-relative C:hero.TXT too);
// the characters < > " | ? * and control characters. A device name as a
// folder (nul\hero.TXT) is allowed: Windows takes only a last component for
// a device. On POSIX, nothing.
const char* name_refusal(std::string_view name);

#endif  // CARDSTOW_RECORD_FILE_NAMES_H_
