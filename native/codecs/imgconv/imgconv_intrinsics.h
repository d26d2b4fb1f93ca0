// The x86 intrinsics for the vector kernels. GCC 12's AVX-512 intrinsics pass an undefined
// register as their merge source and warn about it wherever they are inlined; the warning
// belongs to the header, so it is switched off for the header alone.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
