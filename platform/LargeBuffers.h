// Book-sized buffers. A buffer of tens of megabytes filled page by page takes a page fault every
// 4 KB, and where a fault is dear (in a virtual machine each one leaves the guest) those faults
// cost more than the pass that fills the buffer. Such a buffer is reserved first and its memory
// marked for huge pages before it is written, so it faults in a few hundred times instead of ten
// thousand.
#pragma once

#include <cstddef>

// Marks the whole huge pages inside [data, data + bytes) for huge pages, where the system offers
// them; a range of less than a few megabytes is left alone.
void AdviseHugePages(const void* data, size_t bytes);

// Reserves room for `size` elements (a string or vector with no elements yet) and marks it as
// above.
template <typename Buffer>
void ReserveLarge(Buffer& buffer, size_t size) {
  buffer.reserve(size);
  AdviseHugePages(buffer.data(), buffer.capacity() * sizeof(*buffer.data()));
}
