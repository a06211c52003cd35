/*
 * Keeps a mutex-guarded, process-wide list of module codes tied to object lifetimes, and supplies
 * the zero-filling allocation.
 */
#include "mem_initializer.h"

#include <algorithm>
#include <mutex>

namespace {

struct MODULES {
  std::mutex lock;
  std::vector<std::string> codes;
};

MODULES& modules() {
  // Built on first use, so registrations made during static initialization find it ready.
  static MODULES m;
  return m;
}

}  // namespace

MEM_INITIALIZER::MEM_INITIALIZER(const char* module_code) : m_module(module_code ? module_code : "") {
  MODULES& m = modules();
  std::lock_guard<std::mutex> g(m.lock);
  m.codes.push_back(m_module);
}

MEM_INITIALIZER::~MEM_INITIALIZER() {
  MODULES& m = modules();
  std::lock_guard<std::mutex> g(m.lock);
  // Removes one matching entry, so a code registered twice stays listed once.
  auto it = std::find(m.codes.begin(), m.codes.end(), m_module);
  if (it != m.codes.end()) m.codes.erase(it);
}

void* operator new(std::size_t size, MEM_ALLOC_ZERO_TAG) {
  void* p = ::operator new(size);
  std::memset(p, 0, size);
  return p;
}

std::vector<std::string> MEM_INITIALIZER::registered_modules() {
  MODULES& m = modules();
  std::lock_guard<std::mutex> g(m.lock);
  return m.codes;
}
