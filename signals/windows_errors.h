// The errno that reports a failed read or write on Windows, for the console
// and the one wait that reads a pipe (signals/waiting_windows.h).
#ifndef CARDSTOW_SIGNALS_WINDOWS_ERRORS_H_
#define CARDSTOW_SIGNALS_WINDOWS_ERRORS_H_

// The errno that reports a failed read or write of standard input or output:
// `windows_error` is the system's error code (GetLastError, or _doserrno
// after a C runtime call; 0 for none), `runtime_errno` what the C runtime
// made of it (0 for none). A pipe that no one reads any more
// (ERROR_NO_DATA, ERROR_BROKEN_PIPE, ERROR_PIPE_NOT_CONNECTED) is EPIPE, an
// invalid or closed handle (ERROR_INVALID_HANDLE) EBADF; any other error
// keeps `runtime_errno`, or is EIO when that is 0.
int errno_of_windows_error(unsigned long windows_error, int runtime_errno);

#endif  // CARDSTOW_SIGNALS_WINDOWS_ERRORS_H_
