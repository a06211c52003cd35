// The deliverables do not link the stand-in host: they list the host's symbols as undefined, have no
// DT_NEEDED entry for libhost.so, and work once loaded into a process that provides the host.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "mem_initializer.h"
#include "test_support.h"

namespace {

struct DYNAMIC_INFO {
  std::vector<std::string> needed;
  std::set<std::string> undefined;
  std::set<std::string> defined;
};

// Reads the dynamic section and dynamic symbol table of a 64-bit little-endian ELF file.
DYNAMIC_INFO read_dynamic(const std::string& path) {
  std::string image = test_support::read_file(path);
  auto at = [&](size_t off, size_t len) -> const char* {
    if (off > image.size() || len > image.size() - off) throw std::runtime_error(path + ": truncated ELF file");
    return image.data() + off;
  };
  Elf64_Ehdr eh;
  std::memcpy(&eh, at(0, sizeof(eh)), sizeof(eh));
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error(path + ": not a 64-bit ELF file");
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i)
    std::memcpy(&sections[i], at(eh.e_shoff + i * eh.e_shentsize, sizeof(Elf64_Shdr)), sizeof(Elf64_Shdr));
  auto string_at = [&](const Elf64_Shdr& strtab, size_t off) {
    const char* s = at(strtab.sh_offset + off, 1);
    return std::string(s, strnlen(s, strtab.sh_size - off));
  };

  DYNAMIC_INFO info;
  for (const Elf64_Shdr& sh : sections) {
    if (sh.sh_type == SHT_DYNAMIC) {
      const Elf64_Shdr& strtab = sections.at(sh.sh_link);
      for (size_t off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size; off += sizeof(Elf64_Dyn)) {
        Elf64_Dyn d;
        std::memcpy(&d, at(sh.sh_offset + off, sizeof(d)), sizeof(d));
        if (d.d_tag == DT_NULL) break;
        if (d.d_tag == DT_NEEDED) info.needed.push_back(string_at(strtab, d.d_un.d_val));
      }
    } else if (sh.sh_type == SHT_DYNSYM) {
      const Elf64_Shdr& strtab = sections.at(sh.sh_link);
      for (size_t off = sizeof(Elf64_Sym); off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
        Elf64_Sym s;
        std::memcpy(&s, at(sh.sh_offset + off, sizeof(s)), sizeof(s));
        std::string name = string_at(strtab, s.st_name);
        if (name.empty()) continue;
        (s.st_shndx == SHN_UNDEF ? info.undefined : info.defined).insert(name);
      }
    }
  }
  return info;
}

struct DELIVERABLE {
  const char* library;
  const char* module;                      // registered with the host while loaded
  std::vector<const char*> host_symbols;   // host functions it must take from the process
};

const DELIVERABLE k_deliverables[] = {
    {"libphopt.so", "PHOPT", {"_ZN15MEM_INITIALIZERC1EPKc", "_Z17cfg_get_int_valuePKci", "_Z9cfg_is_onPKcb"}},
    {"libmemrec.so", "INFER", {"_ZN15MEM_INITIALIZERC1EPKc"}},
};

}  // namespace

TEST(DeliverableLinkage, HostSymbolsUndefinedAndNoDependencyOnTheHost) {
  DYNAMIC_INFO host = read_dynamic(TEST_LIB_DIR "/libhost.so");
  for (const DELIVERABLE& d : k_deliverables) {
    DYNAMIC_INFO info = read_dynamic(std::string(TEST_LIB_DIR "/") + d.library);
    EXPECT_FALSE(info.needed.empty()) << d.library;  // it has a dynamic section at all
    for (const std::string& n : info.needed) EXPECT_EQ(n.find("libhost"), std::string::npos) << d.library;
    for (const char* sym : d.host_symbols) {
      EXPECT_TRUE(info.undefined.count(sym)) << d.library << " " << sym;
      EXPECT_TRUE(host.defined.count(sym)) << "libhost.so " << sym;
      EXPECT_FALSE(info.defined.count(sym)) << d.library << " " << sym;
    }
  }
}

// Loaded into this process (which links the stand-in), each library runs its initialiser against
// the host and can be called.
TEST(DeliverableLinkage, LoadsIntoAProcessThatProvidesTheHost) {
  for (const DELIVERABLE& d : k_deliverables) {
    std::string failure = test_tools::run_in_child([&]() -> std::string {
      auto registered = [&] {
        auto m = MEM_INITIALIZER::registered_modules();
        return std::count(m.begin(), m.end(), std::string(d.module));
      };
      if (registered() != 0) return "registered before loading";
      void* h = ::dlopen((std::string(TEST_LIB_DIR "/") + d.library).c_str(), RTLD_NOW | RTLD_GLOBAL);
      if (!h) return std::string("dlopen: ") + ::dlerror();
      if (registered() != 1) return "memory tracker not registered with the host";
      if (std::string(d.module) == "PHOPT") {
        auto get = reinterpret_cast<int (*)(const char*, int*)>(::dlsym(h, "phopt_get_load_setting"));
        int v = 0;
        if (!get || get("phopt_verify_levels", &v) != 1 || v != 1) return "phopt_get_load_setting failed";
      }
      return "";
    });
    EXPECT_EQ(failure, "") << d.library;
  }
}
