// A regular file's bytes mapped read-only instead of read into memory, and the
// guard that keeps such a mapping from ending the run with SIGBUS when another
// program truncates the file while the run still reads it.
//
// A page of a file mapping that lies past the file's end once the file was
// cut raises SIGBUS when touched. The guard's handler puts a page of zeros in
// its place, from there to the mapping's end, and notes that it did: the run
// reads on, and before it writes anything it asks mappedFileLostPages() and
// fails, leaving the file as the other program left it.
#pragma once

#include <cstddef>

namespace sweep {

// Maps the first `size` bytes (size > 0) of the regular file open as `fd`,
// read-only, and guards the mapping. Returns nullptr, having mapped nothing,
// when the file cannot be mapped or another mapping is guarded already (one
// run reads one file): the caller reads the file instead.
const char* mapFileReadOnly(int fd, std::size_t size);

// Ends the guard over a mapping that mapFileReadOnly gave, and unmaps it.
void unmapFile(const char* data, std::size_t size);

// True once a page of the mapping guarded now went missing from its file
// since it was mapped: the bytes read from there on are zeros, not the file's.
bool mappedFileLostPages();

}  // namespace sweep
