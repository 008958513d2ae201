// Byte buffers that are written over as they grow (a stream read from a file, an inflated
// object): their memory is not cleared first, which for a stream of megabytes is as much work as
// reading it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// An allocator whose elements grow uninitialised; everything else is std::allocator's.
template <class T>
struct TUninitializedAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = TUninitializedAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using TByteBuffer = std::vector<uint8_t, TUninitializedAllocator<uint8_t>>;
// Bytes kept as 16-bit units, for data read in place as UTF-16 text.
using TUnitBuffer = std::vector<char16_t, TUninitializedAllocator<char16_t>>;
