// Removing a file only while its name still leads to it, and syncing a
// name's entry (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "record/file_system.h"

namespace {

int fd_of(const record_handle& file) { return static_cast<int>(file.value); }

constexpr std::size_t longest_name = 4096;

// Removes `name` when it still leads to the file `fd` is, device and inode
// both, and, when `only_empty`, that file is empty.
void unlink_if_same(int fd, const char* name, bool only_empty) {
  struct stat open_st {};
  struct stat named {};
  if (fstat(fd, &open_st) == 0 && S_ISREG(open_st.st_mode) &&
      (!only_empty || open_st.st_size == 0) && stat(name, &named) == 0 &&
      open_st.st_dev == named.st_dev && open_st.st_ino == named.st_ino) {
    unlink(name);
  }
}

// Syncs `fd`, retried when interrupted: 0 or the errno; what cannot be synced
// (EINVAL, ENOTSUP) is no failure.
int sync_fd(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP ||
        errno == ENOSYS) {
      return 0;
    }
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

// Writes the folder of `name` into `folder` (longest_name bytes): ".", "/"
// or the name up to its last slash. False when it does not fit.
bool folder_of(const char* name, char* folder) {
  const char* slash = std::strrchr(name, '/');
  std::size_t size =
      slash == nullptr ? 0 : static_cast<std::size_t>(slash - name);
  if (slash == name) size = 1;
  if (size >= longest_name) return false;
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else {
    std::memcpy(folder, name, size);
    folder[size] = '\0';
  }
  return true;
}

// Syncs the folder `folder`; when it cannot be opened (EACCES, EMFILE), the
// whole file system `fd` is on instead.
int sync_folder(const char* folder, int fd) {
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    if (syncfs(fd) == 0) return 0;
    return errno != 0 ? errno : EIO;
  }
  const int error = sync_fd(dir);
  close(dir);
  return error;
}

}  // namespace

void remove_file(record_handle& file, const char* name) {
  unlink_if_same(fd_of(file), name, false);
  close_file(file);
}

int sync_entry(const char* name, record_handle& file) {
  char folder[longest_name];
  if (!folder_of(name, folder)) return ENAMETOOLONG;
  return sync_folder(folder, fd_of(file));
}
