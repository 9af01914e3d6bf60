// The record file's primitives over files held in memory (memory_files.h),
// with POSIX's meaning: a name leads to a file, handles keep a file whose
// name went, rename replaces in one step. No folders, links, owners or
// signals: every name is a file of its own, the entry of a record its name.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "record/file_system.h"
#include "record/memory_files.h"

namespace {

// A file's bytes and the value of the handle holding its lock, -1 when none. Files stay in the map
// until reset_memory_files, so a handle still reaches a file whose name was replaced or removed.
struct memory_file {
  std::string bytes;
  std::intptr_t locked_by = -1;  // the handle holding the lock
};

// Its offset starts at 0 and only writes advance it. `written` is what lets a close fault fail the
// close.
struct open_handle {
  std::uint64_t file = 0;
  std::size_t offset = 0;
  bool written = false;  // something was written through it
};

// All state every primitive shares, replaced as a whole by reset_memory_files. Handle values start
// at 3, so none is -1 (the empty handle) or 0, 1 or 2.
struct memory_disk {
  std::map<std::uint64_t, memory_file> files;
  std::map<std::string, std::uint64_t, std::less<>> names;
  std::map<std::intptr_t, open_handle> handles;
  std::uint64_t next_file = 1;
  std::intptr_t next_handle = 3;
  std::uint64_t next_number = 0;
  memory_fault fault;
  // Bytes written through all handles since the reset, counted against the write fault's
  // bytes_before.
  std::size_t bytes_written = 0;
  bool fault_happened = false;
};

memory_disk disk;

// Whether the primitive `point` fails now; notes that it did.
bool fails(memory_fault_point point) {
  // Every call that reaches the faulted point fails, not only the first.
  if (disk.fault.point != point) return false;
  disk.fault_happened = true;
  return true;
}

open_handle* handle_of(const record_handle& file) {
  const auto found = disk.handles.find(file.value);
  return found == disk.handles.end() ? nullptr : &found->second;
}

const std::uint64_t* file_named(std::string_view name) {
  const auto found = disk.names.find(name);
  return found == disk.names.end() ? nullptr : &found->second;
}

// File ids start at 1 and are never reused, and fill_facts uses the id as the identity.
std::uint64_t new_file() {
  disk.files[disk.next_file] = {};
  return disk.next_file++;
}

void open_handle_on(std::uint64_t file, record_handle& handle) {
  handle.value = disk.next_handle++;
  disk.handles[handle.value] = open_handle{file, 0, false};
}

// The volume is always 1, so same_file compares ids. Links are counted over all names, so a file
// whose names all went has 0.
void fill_facts(std::uint64_t file, file_facts& facts) {
  facts = {};
  facts.id.volume = 1;
  facts.id.file[0] = file;
  facts.kind = file_kind::regular;
  facts.size = disk.files[file].bytes.size();
  facts.links = 0;
  for (const auto& [name, named] : disk.names) {
    if (named == file) ++facts.links;
  }
}

// Writes `bytes` at the handle's offset, as far as a write fault lets them.
io_result put_bytes(open_handle& handle, std::string_view bytes) {
  // Under a write fault a write is cut where the total reaches bytes_before. With a limit of 10
  // and 7 bytes already written, a 5-byte write puts 10 - 7 = 3 bytes. Once the total reaches the
  // limit, each write puts 0.
  std::size_t put = bytes.size();
  if (disk.fault.point == memory_fault_point::write) {
    const std::size_t limit = disk.fault.bytes_before;
    put = std::min(put, limit - std::min(disk.bytes_written, limit));
  }
  std::string& content = disk.files[handle.file].bytes;
  // The content is grown first, so that replace writes within it when the handle's offset plus the
  // bytes run past its end.
  if (content.size() < handle.offset + put) content.resize(handle.offset + put);
  content.replace(handle.offset, put, bytes.substr(0, put));
  handle.offset += put;
  handle.written = true;
  disk.bytes_written += put;
  io_result result{io_status::done, put, 0};
  // The bytes put before the cut stay in the file, and ENOSPC is reported.
  if (put == bytes.size()) return result;
  disk.fault_happened = true;
  result.status = io_status::failed;
  result.error = ENOSPC;
  return result;
}

}  // namespace

// Handles from before the reset then name no entry, and calls through them give EBADF.
void reset_memory_files(const memory_fault& fault) {
  disk = memory_disk{};
  disk.fault = fault;
}

// A name already present is pointed at a new file. The old file stays in `files`.
void put_memory_file(const std::string& name, std::string_view bytes) {
  const std::uint64_t file = new_file();
  disk.files[file].bytes = bytes;
  disk.names[name] = file;
}

const std::string* memory_file_content(std::string_view name) {
  const std::uint64_t* file = file_named(name);
  return file == nullptr ? nullptr : &disk.files[*file].bytes;
}

std::vector<std::string> memory_file_names() {
  std::vector<std::string> names;
  for (const auto& [name, file] : disk.names) names.push_back(name);
  return names;
}

std::size_t open_memory_handles() { return disk.handles.size(); }

std::size_t locked_memory_files() {
  std::size_t locked = 0;
  for (const auto& [id, file] : disk.files) locked += file.locked_by != -1;
  return locked;
}

bool memory_fault_happened() { return disk.fault_happened; }

bool same_file(const file_identity& a, const file_identity& b) {
  return a.volume == b.volume && a.file[0] == b.file[0] &&
         a.file[1] == b.file[1];
}

// No folder is opened and nothing can fail. The handle in `folder` stays -1, which the other
// primitives here never read.
int resolve_entry(const char* name, record_entry& entry) {
  entry.leaf = name;
  entry.path = name;
  return 0;
}

// Never fails. An existing file is opened at offset 0 without emptying it, as on POSIX.
int open_entry(const record_entry& entry, record_handle& file, bool& created) {
  const std::uint64_t* named = file_named(entry.leaf);
  created = named == nullptr;
  const std::uint64_t opened = created ? new_file() : *named;
  if (created) disk.names[entry.leaf] = opened;
  record_handle handle;
  open_handle_on(opened, handle);
  file = std::move(handle);
  return 0;
}

int create_beside(const record_entry&, std::string_view leaf,
                  const record_handle&, record_handle& file) {
  // EEXIST is checked before the fault, so a create_new fault only hits a name that is free.
  if (file_named(leaf) != nullptr) return EEXIST;
  if (fails(memory_fault_point::create_new)) return EACCES;
  const std::uint64_t created = new_file();
  disk.names[std::string(leaf)] = created;
  open_handle_on(created, file);
  return 0;
}

int facts_of(const record_handle& file, file_facts& facts) {
  const open_handle* handle = handle_of(file);
  if (handle == nullptr) return EBADF;
  fill_facts(handle->file, facts);
  return 0;
}

int facts_of_entry(const record_entry&, std::string_view leaf,
                   file_facts& facts) {
  const std::uint64_t* named = file_named(leaf);
  if (named == nullptr) return ENOENT;
  fill_facts(*named, facts);
  return 0;
}

int facts_of_name(const char* name, file_facts& facts) {
  const std::uint64_t* named = file_named(name);
  if (named == nullptr) return ENOENT;
  fill_facts(*named, facts);
  return 0;
}

// The standard streams are a terminal, on a volume of their own.
int facts_of_standard_stream(int stream, file_facts& facts) {
  // Volume 0, where files are on 1, so a stream is never the same file as a record.
  facts = {};
  facts.id.file[0] = static_cast<std::uint64_t>(stream);
  facts.kind = file_kind::other;
  return 0;
}

// The handle that holds the lock may take it again. Any other handle on the same file gets
// other_run. The reader case never arises here.
file_holder lock_file(record_handle& file) {
  const open_handle* handle = handle_of(file);
  if (handle == nullptr) return file_holder::nobody;
  const std::intptr_t holder = disk.files[handle->file].locked_by;
  if (holder != -1 && holder != file.value) return file_holder::other_run;
  disk.files[handle->file].locked_by = file.value;
  return file_holder::nobody;
}

file_holder holder_of(const record_entry&) { return file_holder::nobody; }

int copy_metadata(const record_handle&, record_handle&) { return 0; }

void set_delete_at_close(record_handle&, bool) {}

io_result write_file(record_handle& file, std::string_view bytes) {
  open_handle* handle = handle_of(file);
  if (handle == nullptr) return {io_status::failed, 0, EBADF};
  return put_bytes(*handle, bytes);
}

int empty_file(record_handle& file) {
  const open_handle* handle = handle_of(file);
  if (handle == nullptr) return EBADF;
  disk.files[handle->file].bytes.clear();
  return 0;
}

int sync_file(record_handle& file) {
  if (handle_of(file) == nullptr) return EBADF;
  return fails(memory_fault_point::sync) ? EIO : 0;
}

int sync_folder(const record_entry&, record_handle&) {
  return fails(memory_fault_point::entry_sync) ? EIO : 0;
}

// The file that had the entry's name keeps only its other names, and new_leaf stops naming
// anything.
int replace_entry(const record_entry& entry, std::string_view new_leaf) {
  const auto found = disk.names.find(new_leaf);
  if (found == disk.names.end()) return ENOENT;
  if (fails(memory_fault_point::rename)) return EACCES;
  disk.names[entry.leaf] = found->second;
  disk.names.erase(found);
  return 0;
}

void remove_entry(const record_entry&, std::string_view leaf,
                  const file_identity& id) {
  const auto found = disk.names.find(leaf);
  // Only file[0] is compared, which is the whole identity here.
  if (found != disk.names.end() && found->second == id.file[0]) {
    disk.names.erase(found);
  }
}

// Files have no owner here: every leftover that no handle locks goes.
void remove_leftovers(const record_entry&, std::string_view stem) {
  // A leftover open through a handle that holds no lock is removed too.
  std::erase_if(disk.names, [&](const auto& named) {
    return is_leftover_name(named.first, stem) &&
           disk.files[named.second].locked_by == -1;
  });
}

// 1, 2, 3… after each reset, so a fuzz input gives the same names every time.
std::uint64_t unpredictable_number() { return ++disk.next_number; }

// Closed whatever the outcome; a close fault fails only a file written to.
int close_file(record_handle& file) {
  const auto found = disk.handles.find(file.value);
  // Cleared before the lookup, so the handle is closed even when its value names no open handle.
  file.value = -1;
  if (found == disk.handles.end()) return EBADF;
  // Copied out because erase invalidates `found`.
  const auto [value, handle] = *found;
  disk.handles.erase(found);
  std::intptr_t& holder = disk.files[handle.file].locked_by;
  // Only this handle's lock is released. Another handle's lock on the same file stays.
  if (holder == value) holder = -1;
  return handle.written && fails(memory_fault_point::close) ? EIO : 0;
}
