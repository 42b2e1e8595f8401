// Large buffers are asked to be backed by huge pages before they are first
// touched: filling a 64 MB text from 4 KiB pages costs about sixteen thousand
// page faults, which on a virtual machine take longer than the work itself.
#pragma once

#include <cstddef>

namespace sweep {

// Advises the kernel to back the 2 MiB-aligned interior of [data, data + size)
// with huge pages. Small ranges and kernels that do not support it are left as
// they are; nothing depends on it but speed.
void adviseHugePages(const void* data, std::size_t size);

}  // namespace sweep
