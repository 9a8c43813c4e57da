// Processor services: relaxed atomic access to the words that threads share on purpose, and the
// spin-wait pause.
#pragma once

// Words shared between search threads without locks (transposition-table and cache entries,
// stop fields, deadlines, killers, history, node counters) are read and written through these.
// On x86-64 they compile to plain moves; they make every such access an atomic one, so the
// program has no data race in the language's sense and the thread sanitizer stays quiet.
// The words are integers, pointers or small records of 2, 4 or 8 bytes aligned to their size.
template <class T>
inline T relaxed_load(const T& word) {
    T value;
    __atomic_load(&word, &value, __ATOMIC_RELAXED);
    return value;
}
template <class T>
inline void relaxed_store(T& word, T value) {
    __atomic_store(&word, &value, __ATOMIC_RELAXED);
}
// Read, add and write back: concurrent updates of the same word may be lost, which the words
// updated this way tolerate (history counters; per-thread counters that only their owner adds to).
template <class T>
inline void relaxed_add(T& word, T value) {
    relaxed_store(word, T(relaxed_load(word) + value));
}

// Bytes of one cache line. Data that one thread writes while others read what lies beside it
// starts a line of its own (and fills it), so that each write does not take the line from every
// reader.
constexpr unsigned CACHE_LINE_BYTES = 64;

// Pause instruction for spin loops: lets the sibling hyper-thread run and saves power.
// WebAssembly has none: its spin loops just spin.
#ifdef __wasm__
inline void cpu_pause() {}
#else
inline void cpu_pause() { __builtin_ia32_pause(); }
#endif
