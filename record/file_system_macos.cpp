// The record's calls that are macOS's own: the ACL and extended attributes
// copied with fcopyfile (an ACL there is no extended attribute), a mount on
// the name told by statfs, and no sync of a whole file system.
#include <copyfile.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/param.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "record/file_system_differences.h"

namespace {

int system_error() { return errno != 0 ? errno : EIO; }

// Whether `fd` carries an ACL of its own.
bool has_acl(int fd) {
  const acl_t acl = acl_get_fd(fd);
  if (acl == nullptr) return false;
  acl_entry_t entry;
  const bool any = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry) == 0;
  acl_free(acl);
  return any;
}

// Removes from `to` what a folder's inherited ACL gave it: an empty ACL in
// its place. 0 or the errno.
int drop_inherited_acl(int to) {
  if (!has_acl(to)) return 0;
  const acl_t empty = acl_init(0);
  if (empty == nullptr) return system_error();
  errno = 0;
  const int set = acl_set_fd(to, empty);
  const int error = set == 0 ? 0 : system_error();
  acl_free(empty);
  return error == ENOTSUP ? 0 : error;
}

}  // namespace

// Only the ACL and the extended attributes: COPYFILE_SECURITY would set the
// mode and owner too, in its own order, set-user-ID bits included.
int copy_acl_and_attributes(int from, int to) {
  if (!has_acl(from)) {
    if (const int error = drop_inherited_acl(to)) return error;
  }
  fcopyfile(from, to, nullptr, COPYFILE_ACL | COPYFILE_XATTR);
  return 0;
}

// A file is a mount's root when the file system it is on is mounted on its
// own path.
bool is_mount_point(int fd) {
  struct statfs on {};
  char path[MAXPATHLEN];
  return fstatfs(fd, &on) == 0 && fcntl(fd, F_GETPATH, path) != -1 &&
         std::strcmp(on.f_mntonname, path) == 0;
}

int sync_file_system(int) { return ENOTSUP; }
