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
// jemalloc reads this variable when it starts; MALLOC_CONF in the environment still overrides it.
extern "C" {
__attribute__((visibility("default"), used)) const char* malloc_conf = "tcache_gc_incr_bytes:1048576";
}
