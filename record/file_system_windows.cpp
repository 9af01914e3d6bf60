// The record file's primitives on Windows: a name is the UTF-8 typed, handed
// to the system as UTF-16 so that it names that file whatever the code page,
// as its full path (ReplaceFileW takes no other). A record's handle lets
// others read it, and delete or replace it by name (so that ReplaceFileW may
// replace it while it is open), never write it.
#define WIN32_LEAN_AND_MEAN
#define _CRT_RAND_S
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "record/file_system.h"

namespace {

// `name` in UTF-16; false when it is no valid UTF-8.
bool utf16_name(std::string_view name, std::wstring& wide) {
  wide.clear();
  if (name.empty()) return true;
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                         name.data(), size, nullptr, 0);
  if (length <= 0) return false;
  wide.resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size,
                             wide.data(), length) == length;
}

// The errno closest to the Windows error `code`.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
  }
  return EIO;
}

int last_error() { return errno_of(GetLastError()); }

HANDLE handle_of(const record_handle& file) {
  return reinterpret_cast<HANDLE>(file.value);
}

// Others may read the file, or replace it by name; never write it.
constexpr DWORD shared_with_others = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The byte that cardstow runs lock, far past any record's end, so that the
// lock keeps out other runs and never a reader.
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

bool lock_run_byte(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = lock_offset_high;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                    0, 1, 0, &at);
}

// A handle on `wide` for writing and deleting: a new file when none is there
// (`created`), else the existing one. INVALID_HANDLE_VALUE with the reason
// in GetLastError otherwise.
HANDLE open_or_create(const std::wstring& wide, bool& created) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE file = CreateFileW(
        wide.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL, shared_with_others,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    created = file != INVALID_HANDLE_VALUE;
    const DWORD error = GetLastError();
    if (created ||
        (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
      return file;
    }
    file = CreateFileW(wide.c_str(), GENERIC_WRITE | READ_CONTROL,
                       shared_with_others, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE ||
        GetLastError() != ERROR_FILE_NOT_FOUND) {
      return file;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// The one loop that writes the record: adds to `result` what it wrote.
bool write_all(HANDLE file, std::string_view bytes, io_result& result) {
  while (!bytes.empty()) {
    DWORD put = 0;
    const DWORD asked =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    SetLastError(ERROR_SUCCESS);
    if (!WriteFile(file, bytes.data(), asked, &put, nullptr) || put == 0) {
      result.status = io_status::failed;
      result.error = GetLastError() == ERROR_SUCCESS ? EIO : last_error();
      return false;
    }
    bytes.remove_prefix(put);
    result.bytes += put;
  }
  return true;
}

// The facts of an open handle; 0 or an errno.
int facts_of_handle(HANDLE file, file_facts& facts) {
  facts = file_facts{};
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return EBADF;
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_PIPE) facts.kind = file_kind::stream;
  if (type != FILE_TYPE_DISK) return 0;
  FILE_ID_INFO id{};
  if (!GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
    return last_error();
  }
  facts.id.volume = id.VolumeSerialNumber;
  std::memcpy(facts.id.file, &id.FileId, sizeof facts.id.file);
  facts.kind = file_kind::regular;
  // Not always given (Wine, for a redirected standard input): the identity
  // is what matters there.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info)) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      facts.kind = file_kind::other;
    }
    facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    facts.links = info.nNumberOfLinks;
  }
  return 0;
}

// Facts of the file `wide` names, asking for no access: only its identity
// is read, whoever holds it.
int facts_of_wide(const std::wstring& wide, file_facts& facts) {
  const HANDLE file = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  const int error = facts_of_handle(file, facts);
  CloseHandle(file);
  return error;
}

// `wide` as UTF-8.
std::string utf8_name(const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  std::string name(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, name.data(), length,
                      nullptr, nullptr);
  return name;
}

}  // namespace

// A volume serial number of 0 is taken for unknown (Wine gives it for a
// standard input redirected from a file): then the file ID alone decides,
// which errs on the side of refusing the name.
bool same_file(const file_identity& a, const file_identity& b) {
  return (a.volume == b.volume || a.volume == 0 || b.volume == 0) &&
         a.file[0] == b.file[0] && a.file[1] == b.file[1];
}

int resolve_entry(const char* name, record_entry& entry) {
  std::wstring wide;
  if (!utf16_name(name, wide)) return EILSEQ;
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length =
      GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return last_error();
  full.resize(length);
  entry.leaf = utf8_name(full);
  entry.path = entry.leaf;
  return 0;
}

int open_entry(const record_entry& entry, record_handle& file, bool& created) {
  std::wstring wide;
  if (!utf16_name(entry.leaf, wide)) return EILSEQ;
  const HANDLE opened = open_or_create(wide, created);
  if (opened == INVALID_HANDLE_VALUE) return last_error();
  file.value = reinterpret_cast<std::intptr_t>(opened);
  return 0;
}

// Created with the old record's security descriptor (its DACL), so that
// the new file is never more open than the old record.
int create_beside(const record_entry&, std::string_view leaf,
                  const record_handle& like, record_handle& file) {
  std::wstring wide;
  if (!utf16_name(leaf, wide)) return EILSEQ;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(handle_of(like), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    nullptr, nullptr, &descriptor);
  if (got != ERROR_SUCCESS) return errno_of(got);
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  const HANDLE created =
      CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, shared_with_others,
                  &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const int error = created == INVALID_HANDLE_VALUE ? last_error() : 0;
  LocalFree(descriptor);
  if (error != 0) return error;
  file.value = reinterpret_cast<std::intptr_t>(created);
  return 0;
}

// Another cardstow run holds the run's lock on it, or another program has
// it open.
file_holder holder_of(const record_entry& entry) {
  std::wstring wide;
  if (!utf16_name(entry.leaf, wide)) return file_holder::nobody;
  const HANDLE probe =
      CreateFileW(wide.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return file_holder::opening_program;
  const bool run_lock_free = lock_run_byte(probe);
  CloseHandle(probe);  // and with it the probe's lock
  return run_lock_free ? file_holder::opening_program : file_holder::other_run;
}

int facts_of(const record_handle& file, file_facts& facts) {
  return facts_of_handle(handle_of(file), facts);
}

// The file ID of the name just before ReplaceFileW is how the record checks
// that the name still leads to the record it replaces.
int facts_of_entry(const record_entry&, std::string_view leaf,
                   file_facts& facts) {
  std::wstring wide;
  if (!utf16_name(leaf, wide)) return EILSEQ;
  return facts_of_wide(wide, facts);
}

int facts_of_name(const char* name, file_facts& facts) {
  std::wstring wide;
  if (!utf16_name(name, wide)) return EILSEQ;
  return facts_of_wide(wide, facts);
}

int facts_of_standard_stream(int stream, file_facts& facts) {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                           STD_ERROR_HANDLE};
  return facts_of_handle(GetStdHandle(streams[stream]), facts);
}

file_holder lock_file(record_handle& file) {
  if (lock_run_byte(handle_of(file))) return file_holder::nobody;
  return GetLastError() == ERROR_LOCK_VIOLATION ? file_holder::other_run
                                                : file_holder::nobody;
}

// ReplaceFileW gives the new file what the replaced one had: its
// attributes, security descriptor and streams.
int copy_metadata(const record_handle&, record_handle&) { return 0; }

void set_delete_at_close(record_handle& file, bool delete_it) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = delete_it ? TRUE : FALSE;
  SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &disposition,
                             sizeof disposition);
}

// Text mode, as the C runtime's: each "\n" goes out as "\r\n".
io_result write_file(record_handle& file, std::string_view bytes) {
  const HANDLE handle = handle_of(file);
  io_result result;
  while (!bytes.empty()) {
    const std::size_t line = std::min(bytes.find('\n'), bytes.size());
    if (!write_all(handle, bytes.substr(0, line), result)) break;
    if (line == bytes.size()) break;
    if (!write_all(handle, "\r\n", result)) break;
    bytes.remove_prefix(line + 1);
  }
  return result;
}

int empty_file(record_handle& file) {
  const HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  const LARGE_INTEGER start{};
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) &&
                 SetEndOfFile(handle)
             ? 0
             : last_error();
}

int sync_file(record_handle& file) {
  const HANDLE handle = handle_of(file);
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  return FlushFileBuffers(handle) ? 0 : last_error();
}

// NTFS logs a new or renamed entry along with the file's own data; a folder
// cannot be flushed on its own without administrator rights.
int sync_folder(const record_entry&, record_handle&) { return 0; }

// ReplaceFileW takes only absolute names (error 267 for relative ones): the
// leaves are full paths. It gives the new file what the replaced one had:
// its attributes, security descriptor and streams.
int replace_entry(const record_entry& entry, std::string_view new_leaf) {
  std::wstring wide_new;
  std::wstring wide;
  if (!utf16_name(new_leaf, wide_new) || !utf16_name(entry.leaf, wide)) {
    return EILSEQ;
  }
  return ReplaceFileW(wide.c_str(), wide_new.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             ? 0
             : last_error();
}

void remove_entry(const record_entry& entry, std::string_view leaf,
                  const file_identity& id) {
  std::wstring wide;
  file_facts named{};
  if (utf16_name(leaf, wide) && facts_of_entry(entry, leaf, named) == 0 &&
      same_file(named.id, id)) {
    DeleteFileW(wide.c_str());
  }
}

// A new file carries a delete disposition until it is renamed: a run that
// ends, however, leaves none.
void remove_leftovers(const record_entry&, std::string_view) {}

std::uint64_t unpredictable_number() {
  unsigned int low = 0;
  unsigned int high = 0;
  rand_s(&low);
  rand_s(&high);
  return std::uint64_t{high} << 32 | low;
}

int close_file(record_handle& file) {
  const HANDLE handle = handle_of(file);
  file.value = -1;
  return CloseHandle(handle) ? 0 : last_error();
}
