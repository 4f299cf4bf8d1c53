// Small pieces of memory for what is made by the thousand and mostly freed together: the nodes
// of XML trees, a problem's objects and their parts. Pieces are taken one after the other from
// blocks that a thread fills; a block goes back once every piece of it is freed, on whatever
// thread. Larger pieces come from the heap. A piece is freed with the size it was taken with.
#pragma once

#include <cstddef>
#include <new>

namespace rir::pieces {

// Pieces are aligned for pointers, integers and doubles, not more.
constexpr std::size_t Alignment = sizeof(void*);

void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;

// A class made of pieces: its objects (those of classes derived from it too, which need a
// virtual destructor to be freed through the base) are taken with the size of the class made.
// A class that asks for more alignment than pieces have comes from the heap.
struct Allocated {
    static void* operator new(std::size_t size) { return allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { release(p, size); }
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept
    {
        // The unsized form: clang declares the sized one only with -fsized-deallocation.
        ::operator delete(p, align);
    }
};

// For containers of small elements.
template <typename T>
struct Allocator {
    static_assert(alignof(T) <= Alignment);
    using value_type = T;
    Allocator() noexcept = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(pieces::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { release(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace rir::pieces
