// Text between the engine and Windows: the engine's paths are UTF-8 (as GUIs send them and as
// the platform interface takes them), Windows' own names are UTF-16. Only the wide-character
// calls reach every name: the "A" calls go through the ANSI code page, which has no letters for
// most of the world's folder names.
#pragma once
// windows.h first: the other system headers rely on its types.
#include <windows.h>

// Room for a path in UTF-16 units (each byte of UTF-8 gives at most one).
constexpr int WIDE_PATH_CAPACITY = 8192;

// The text as UTF-16 into out (capacity units, with its terminating zero); false when it does not
// fit. Text that is not valid UTF-8 is read in the ANSI code page, as a program that knows
// nothing of UTF-8 (an older GUI, the ANSI environment) writes it.
inline bool wide_text(const char* text, wchar_t* out, int capacity) {
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, capacity) > 0)
        return true;
    if (GetLastError() != ERROR_NO_UNICODE_TRANSLATION) return false;
    return MultiByteToWideChar(CP_ACP, 0, text, -1, out, capacity) > 0;
}

// UTF-16 text as UTF-8 into out (size bytes, with its terminating zero); false when it does not
// fit.
inline bool utf8_text(const wchar_t* text, char* out, int size) {
    return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) > 0;
}
