// The record's calls that are Linux's own: extended attributes with their
// Linux signatures (the ACL is system.posix_acl_access), statx's mount
// root, syncfs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "record/file_system_differences.h"

// The C library may not wrap statx (musl 1.2): the kernel's header and the
// system call then.
#if !defined(STATX_ATTR_MOUNT_ROOT) && __has_include(<linux/stat.h>)
#include <linux/stat.h>
#include <sys/syscall.h>
#define CARDSTOW_STATX_BY_SYSCALL 1
#endif

namespace {

constexpr const char* access_acl = "system.posix_acl_access";

int system_error() { return errno != 0 ? errno : EIO; }

// Removes from `to` what a folder's default ACL gave it, when `from` has no
// ACL of its own: 0 or the errno.
int drop_inherited_acl(int from, int to) {
  if (fgetxattr(from, access_acl, nullptr, 0) >= 0) return 0;
  if (fremovexattr(to, access_acl) == 0 || errno == ENODATA ||
      errno == ENOTSUP || errno == EOPNOTSUPP) {
    return 0;
  }
  return system_error();
}

// Copies every extended attribute of `from` that `to` takes, the ACL among
// them, but file capabilities.
void copy_xattrs(int from, int to) {
  const ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = flistxattr(from, names.data(), names.size());
  std::vector<char> value;
  for (ssize_t at = 0; at < got;) {
    const char* name = names.data() + at;
    at += static_cast<ssize_t>(std::string_view(name).size()) + 1;
    if (std::string_view(name) == "security.capability") continue;
    const ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    const ssize_t read = fgetxattr(from, name, value.data(), value.size());
    if (read >= 0) {
      fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0);
    }
  }
}

}  // namespace

int copy_acl_and_attributes(int from, int to) {
  if (const int error = drop_inherited_acl(from, to)) return error;
  copy_xattrs(from, to);
  return 0;
}

bool is_mount_point(int fd) {
  struct statx stx {};
#ifdef CARDSTOW_STATX_BY_SYSCALL
  const long got =
      syscall(SYS_statx, fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &stx);
#else
  const int got = statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &stx);
#endif
  return got == 0 && (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

int sync_file_system(int fd) {
  errno = 0;
  return syncfs(fd) == 0 ? 0 : system_error();
}
