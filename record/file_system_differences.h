// What the record's POSIX primitives (file_system_posix.cpp) do differently
// on Linux and on macOS, one file each, chosen by the build: extended
// attributes and ACLs, a mount on the name, a whole file system's sync.
#ifndef CARDSTOW_RECORD_FILE_SYSTEM_DIFFERENCES_H_
#define CARDSTOW_RECORD_FILE_SYSTEM_DIFFERENCES_H_

// Gives `to`, the new file that will replace the record `from`, the ACL and
// the extended attributes of `from`, never file capabilities; not its mode
// or owner. First what a folder's default ACL gave `to` is removed when
// `from` has no ACL, so that `to` is never more open than `from`. Whatever
// the file system cannot keep is skipped. Returns 0, or the errno of
// removing the default ACL.
int copy_acl_and_attributes(int from, int to);

// Whether `fd` is the root of a mount, such as one file bind-mounted into a
// container: a rename over it fails with EBUSY.
bool is_mount_point(int fd);

// Puts every file system `fd` is on on stable storage, for a folder that
// cannot be opened to sync it: 0 or the errno; ENOTSUP where the system
// has no such call (macOS).
int sync_file_system(int fd);

#endif  // CARDSTOW_RECORD_FILE_SYSTEM_DIFFERENCES_H_
