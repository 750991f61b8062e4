// Large work blocks from the heap that may be refused: the caller reports "not enough memory" instead of failing.
#pragma once

#include <memory>
#include <new>

namespace zavel::data {

// A value-initialised block from the heap, or none when the heap cannot give it.
template <typename T>
std::unique_ptr<T> try_allocate() {
    return std::unique_ptr<T>(new (std::nothrow) T());
}

}  // namespace zavel::data
