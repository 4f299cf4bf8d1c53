#include "platform/SmallPieces.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace rir {

// A thread hands out the room of its current block from start to end; each piece
// is preceded by the address of its block. A block counts its pieces not yet freed (from a
// large bias, which the thread takes back less the pieces it handed out when it moves on to
// another block), so it goes back to the heap as soon as its thread has moved on and its last
// piece is freed. A piece that lives on keeps its block. A block holds a few hundred pieces:
// a document of many thousand nodes (or a problem of many thousand objects) asks the heap for a
// block now and then, not for a fresh page of its pools of small allocations every few dozen.

#if defined(__SANITIZE_ADDRESS__)
#define RIR_PIECE_BLOCKS 0 // every piece its own allocation, so that the sanitizer sees it
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIR_PIECE_BLOCKS 0
#endif
#endif
#ifndef RIR_PIECE_BLOCKS
#define RIR_PIECE_BLOCKS 1
#endif

namespace pieces {

namespace detail {

constexpr std::size_t BlockBytes = 32768;
constexpr std::size_t LargestPiece = 512;
constexpr std::size_t BlockBias = std::size_t(1) << 40; // more than a block ever holds

struct Block {
    std::atomic<std::size_t> refs{BlockBias};
};

static_assert(sizeof(Block*) == Alignment);

constexpr std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

constexpr std::size_t FirstPiece = roundUp(sizeof(Block), Alignment);
static_assert(FirstPiece + sizeof(Block*) + LargestPiece <= BlockBytes);

namespace {

[[maybe_unused]] void release(Block* block, std::size_t count) noexcept
{
    if (block->refs.fetch_sub(count, std::memory_order_acq_rel) == count) {
        block->~Block();
        std::free(block);
    }
}

// The block a thread fills: how far, and how many pieces it has handed out.
struct Cursor {
    Block* block = nullptr;
    std::size_t used = 0;
    std::size_t handed = 0;
};

[[maybe_unused]] void retire(Cursor& cursor) noexcept
{
    if (!cursor.block)
        return;
    Block* block = cursor.block;
    cursor.block = nullptr;
    release(block, BlockBias - cursor.handed);
}

#if RIR_PIECE_BLOCKS
// The thread's block. The library is also loaded into a program that is running (the control
// library), so its thread data keeps the model that allows that; linked into a program, the
// linker reaches it directly.
constinit thread_local Cursor t_cursor;

// Retires the thread's block when the thread ends; set up with the thread's first block.
struct CursorRetirer {
    bool armed = false;
    ~CursorRetirer() { retire(t_cursor); }
};
thread_local CursorRetirer t_retirer;

// Hands out `room` bytes (the block's address, then the piece) from the cursor's block.
void* takePiece(Cursor& cursor, std::size_t room)
{
    char* const at = reinterpret_cast<char*>(cursor.block) + cursor.used;
    *reinterpret_cast<Block**>(at) = cursor.block;
    cursor.used += room;
    ++cursor.handed;
    return at + sizeof(Block*);
}

[[gnu::noinline]] void* pieceOfNewBlock(std::size_t room)
{
    t_retirer.armed = true;
    Cursor& cursor = t_cursor;
    retire(cursor);
    void* memory = std::malloc(BlockBytes);
    if (!memory)
        throw std::bad_alloc();
    cursor.block = new (memory) Block;
    cursor.used = FirstPiece;
    cursor.handed = 0;
    return takePiece(cursor, room);
}
#endif

} // namespace

} // namespace detail

void* allocate(std::size_t bytes)
{
#if RIR_PIECE_BLOCKS
    if (bytes <= detail::LargestPiece) {
        using namespace detail;
        const std::size_t room = sizeof(Block*) + roundUp(bytes ? bytes : 1, Alignment);
        Cursor& cursor = t_cursor;
        if (!cursor.block || cursor.used + room > BlockBytes)
            return pieceOfNewBlock(room);
        return takePiece(cursor, room);
    }
#endif
    return ::operator new(bytes);
}

void release(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
#if RIR_PIECE_BLOCKS
    if (bytes <= detail::LargestPiece) {
        detail::release(*reinterpret_cast<detail::Block**>(static_cast<char*>(p) - sizeof(detail::Block*)), 1);
        return;
    }
#endif
    ::operator delete(p);
}

} // namespace pieces

} // namespace rir
