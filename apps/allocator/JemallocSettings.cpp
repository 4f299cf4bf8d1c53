// The allocator's settings for the programs that allocate with jemalloc: the player and the
// benchmarks that time what it does (never the control library, which lives in its host's
// process and leaves its allocator alone).
//
// Each thread keeps the blocks it frees, by size, to hand them out again. By default, each time
// the thread has allocated 64 KiB it gives back part of the blocks it kept and has not used since:
// showing a long problem allocates tens of megabytes in small pieces, so the blocks went back
// and were fetched again hundreds of times, a twentieth of the time of showing it. Every MiB
// keeps that in bounds (what a thread keeps is bounded per size anyway) without the churn.
//
// A thread also keeps up to 512 freed blocks of each of the largest sizes it keeps (16 to 32 KiB,
// the size of the blocks that documents and problems are made of pieces of) rather than 20. A
// problem of thousands of variables frees a few hundred such blocks at once; past the twentieth
// they went back to the heap, which merged them into runs too long to be cut up again for such
// blocks, so the next problem read took fresh pages: some 1,500 page faults (6 MB touched for
// the first time) in each load of 3,000 variables, two thirds of the load's time. Kept by the
// thread, the same pages serve the next load, and fewer pages are in use at the peak.
//
// jemalloc reads this variable when it starts; MALLOC_CONF in the environment still overrides it.
extern "C" {
__attribute__((visibility("default"), used)) const char* malloc_conf =
    "tcache_gc_incr_bytes:1048576,tcache_nslots_large:512";
}
