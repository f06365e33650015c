// Holds the installed operations table.
#include "platform/platform.h"

#include <cstdlib>

// The C library has asked the processor already, at start-up; the compiler's own test would
// ask again in a constructor of every process, and in a virtual machine each question is a
// costly exit to the host. (The C library's header is C: clang, unlike g++, refuses its _Bool
// in C++.)
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TRAVERSE_ASK_C_LIBRARY_FOR_AVX2 1
#endif

namespace platform {

namespace {
const Operations* installed = nullptr;
}

void Install(const Operations* operations) { installed = operations; }

const Operations& Current() {
  if (installed == nullptr) installed = &SystemOperations();
  return *installed;
}

void EndProcess(int status) {
  Current().endProcess(status);
  std::abort();  // an ending process never comes back here
}

bool ProcessorHasAvx2() {
#if defined(TRAVERSE_ASK_C_LIBRARY_FOR_AVX2)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace platform
