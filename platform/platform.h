// The operating-system services the engine uses, behind one small interface: console, clock,
// memory, file mapping, threads and locks, and the launcher's process. No other directory
// includes system headers or learns which system it runs on: the build chooses posix/ (which is
// Linux: /proc, pthread_timedjoin_np, sched_getaffinity), win32/ or web/ for the implementation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Paths ----

// Lists of directories (tablebase paths) are separated as in the system's search paths.
// Programs' file names end so (the launcher names the engine it runs).
// Where a user reads about the programs: the README of the Windows zip, the manual page elsewhere.
#ifdef _WIN32
constexpr char PATH_LIST_SEPARATOR = ';';
constexpr char PROGRAM_SUFFIX[] = ".exe";
constexpr char USER_MANUAL[] = "README.txt beside the programs";
#else
constexpr char PATH_LIST_SEPARATOR = ':';
constexpr char PROGRAM_SUFFIX[] = "";
constexpr char USER_MANUAL[] = "quelt(6)";
#endif

// ---- Console ----

// Console input: reads at most max bytes from standard input.
// Returns the number of bytes read, 0 at end of input, -1 on an unrecoverable error.
long console_read(char* buf, size_t max);
// Console output: the whole message in one write to standard output, continued until
// everything is written.
void console_write(const char* text, size_t len);

// Waits until standard input has data (or has ended) or console_wake was called. Returns
// CONSOLE_INPUT and/or CONSOLE_WAKE; a wake is consumed by the wait that reports it.
constexpr std::uint32_t CONSOLE_INPUT = 1, CONSOLE_WAKE = 2;
std::uint32_t console_wait();
// Wakes console_wait from any thread.
void console_wake();
// Writes a line to standard error (the console of a user who started the engine by hand).
void error_write(const char* text);
// The C library's standard output writes its bytes as they are ('\n' stays one byte, as on
// every system): tools that print through it keep their exact output lines.
void standard_output_as_bytes();

// ---- Clock and process ----

// Millisecond clock (monotonic): wraps at 2^32, so compare times as (int32_t)(a - b).
std::uint32_t clock_ms();
// Sleep.
void sleep_ms(std::uint32_t ms);
// A GUI sends SIGINT to an engine it believes is thinking or pondering; the engine ignores it.
void ignore_interrupts();
// Ends the process at once with the given code.
[[noreturn]] void process_exit(int code);
// The value of an environment variable as UTF-8 (on Windows read from the UTF-16 environment,
// where the C library's getenv gives it in the ANSI code page); null when it is not set. The
// text is valid until the next call.
const char* environment_value(const char* name);
// The directory of the running program (UTF-8), with its trailing separator; false when unknown
// or longer than size.
bool program_directory(char* out, size_t size);
// Runs the program at path with the arguments argv (argv[0] its name as the user ran it) in
// place of this one: standard input, output and error pass through, and this process ends with
// the program's exit code (or, where a process cannot replace itself, waits for it and returns
// its code; a program started so ends when this process is ended). Returns -1 when it cannot
// be started.
int run_program(const char* path, char** argv);

// ---- Memory ----

// The system's huge page size in bytes, 0 if it has none.
std::size_t large_page_minimum();
// Large-page block: an explicit huge-page mapping of size
// bytes (a multiple of large_page_minimum()); null on failure with the error in *error.
void* large_page_alloc(std::size_t size, int* error);
void large_page_free(void* p, std::size_t size);
// Text of a system error number.
const char* system_error_text(int error);
// Ordinary block, zero-filled, aligned for transparent huge pages where the system has them;
// null on failure.
void* block_alloc(std::size_t size);
void block_free(void* p, std::size_t size);

// ---- Read-only file mapping ----

// MAP_OK, or why the file could not be mapped: it cannot be opened (or is not a regular file,
// or is empty), the mapping object cannot be created, or the view cannot be mapped.
enum MapStatus { MAP_OK = 0, MAP_OPEN_FAILED, MAP_CREATE_FAILED, MAP_VIEW_FAILED };
struct FileMapping {
    const unsigned char* base;  // null when not mapped
    std::uint64_t size;         // bytes
};
// Paths are UTF-8 (as GUIs send them), here and in run_program.
MapStatus file_map(const char* path, FileMapping& out);
// UnmapViewOfFile.
void file_unmap(FileMapping& mapping);
// Whether the file exists and can be opened for reading.
bool file_readable(const char* path);
// std::fopen by a UTF-8 path (on Windows by the file's UTF-16 name, which the C library's fopen
// would read in the ANSI code page); null when it cannot be opened.
std::FILE* file_open(const char* path, const char* mode);
// Runs work(context) so that a fault reading a mapping within it (another program shrank the
// file after it was mapped) abandons the work instead of ending the process: false then, and
// the caller stops using that mapping. A lock the work takes itself must be released outside
// the guarded part of it: the abandoned work runs none of its remaining code.
bool file_read_guarded(void (*work)(void*), void* context);

// ---- Threads ----

// Threads get an explicit stack size so that deep searches have the same room on every system.
struct ThreadHandle {
    std::uintptr_t id;  // the system's thread handle
    bool running;
};
bool thread_start(ThreadHandle& handle, void* (*proc)(void*), void* arg);
// Waits until the thread has ended, at most timeout_ms (0: no limit); true when it has ended.
bool thread_wait(ThreadHandle& handle, std::uint32_t timeout_ms);
// Processors this process may run on (its affinity, as taskset or start /affinity set it), at
// least 1.
std::uint32_t processor_count();

// ---- Locks and condition variables ----

// Exclusive lock usable with condition variables. Opaque storage, initialised by lock_init.
struct ExclusiveLock {
    alignas(8) unsigned char opaque[64];
};
void lock_init(ExclusiveLock& lock);
void lock_acquire(ExclusiveLock& lock);
void lock_release(ExclusiveLock& lock);

// Condition variable used with an ExclusiveLock: sleeps without a time limit, wakes one or all
// sleepers. Sleeps may end spuriously, so every sleeper re-tests its condition in a loop.
struct Condition {
    alignas(8) unsigned char opaque[64];
};
void condition_init(Condition& cond);
void condition_sleep(Condition& cond, ExclusiveLock& lock);
void condition_wake_one(Condition& cond);
void condition_wake_all(Condition& cond);

// Recursive mutex: the owning thread may acquire it again. On Windows the named mutex of that
// name, shared by every process of the session that opens it; elsewhere local to the process
// (only this process's threads use what it guards).
struct RecursiveLock {
    alignas(8) unsigned char opaque[64];
};
void recursive_lock_init(RecursiveLock& lock, const char* system_name);
void recursive_lock_acquire(RecursiveLock& lock);
void recursive_lock_release(RecursiveLock& lock);
