// What emscripten's C++ library (of LLVM 13) lacks of C++20 and the engine uses; given to every
// file of the browser's build before its own includes.
#pragma once
#include <bit>
#include <version>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
