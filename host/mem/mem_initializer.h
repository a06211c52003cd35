// Host tracked memory. A module registers itself under its module code while it is loaded
// (MEM_INITIALIZER). Objects that must start zeroed are created with
// `new (MEM_ALLOC_ZERO_TAG()) T(...)`: the storage is zero-filled before the constructor runs, and
// such objects are released with plain `delete`.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

class MEM_INITIALIZER {
 public:
  explicit MEM_INITIALIZER(const char* module_code);
  ~MEM_INITIALIZER();
  MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
  MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;
  // Stand-in query: the module codes registered now, in registration order (repeats kept).
  static std::vector<std::string> registered_modules();

 private:
  std::string m_module;
};

struct MEM_ALLOC_ZERO_TAG {};

// A host function, not inline: the compiler must not see the zero-fill next to the constructor, or
// it may drop it as a store to storage whose lifetime has not begun.
void* operator new(std::size_t size, MEM_ALLOC_ZERO_TAG);

// Called only when the constructor of a zero-allocated object throws.
inline void operator delete(void* p, MEM_ALLOC_ZERO_TAG) noexcept { ::operator delete(p); }
