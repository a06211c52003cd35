// Shared set-up of the ROM inference tests: a gate netlist with its builder and the context of one
// inference call (family, facade, project folder for MIF files), the inferencer made by the
// exported factory, and the host's message list of the call.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basex_elaborate_info.h"
#include "cdb_sgate_component.h"
#include "cdb_sgate_netlist.h"
#include "cmp_facade.h"
#include "fio_file_system.h"
#include "host_record.h"
#include "msg_post.h"
#include "opt_rom_inference.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "test_support.h"

namespace rom_test {

// Makes the family's row lack synchronous block RAM (the lpm_rom families) or keep it.
inline void set_sync_block_ram(int family, bool on) {
  RTL_FAMILY_CAPS caps = RTL_FAMILY_INFO(family).get_caps();
  caps.sync_block_ram_1 = on;
  caps.sync_block_ram_2 = on && caps.sync_block_ram_2;
  rtl_family_info_set_row(family, caps);
}

// Constants of a ROM bit: data input k is VCC when bit k of `bits` is set.
inline std::vector<SGATE_SIG> constants(unsigned bits, int count) {
  std::vector<SGATE_SIG> data;
  for (int k = 0; k < count; ++k) data.push_back((bits >> k) & 1 ? SGATE_SIG::vcc() : SGATE_SIG::gnd());
  return data;
}

inline std::vector<CDB_SGATE_COMPONENT*> components(const CDB_SGATE_NETLIST& netlist) {
  std::vector<CDB_SGATE_COMPONENT*> out;
  for (CDB_SGATE_NODE* n : netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) out.push_back(static_cast<CDB_SGATE_COMPONENT*>(n));
  return out;
}

inline std::vector<std::string> infer_lines() {
  std::vector<std::string> lines;
  for (const auto& l : host_record::debug_lines("INFER")) lines.push_back(l.text);
  return lines;
}

inline bool has_line(const std::string& text) {
  for (const std::string& l : infer_lines())
    if (l == text) return true;
  return false;
}

struct ROM_RUN {
  explicit ROM_RUN(int family_number = 45) : family(family_number), facade(family_number) {
    FIO_FILE_SYSTEM::set_project_directory(dir.path());
    netlist.get_hierarchy()->set_instance_name(b.name("top"));
    b.name("top")->set_source_component_name("top");
  }
  ~ROM_RUN() {
    for (MSG_POST* m : messages) delete m;
  }

  // Each call reads the family's row afresh; the row lives on, as the host's does, for what the
  // inferencer does after the call with the context it keeps.
  void infer() {
    info = std::make_unique<RTL_FAMILY_INFO>(family);
    ai->infer_rom(&elab, &netlist, &facade, netlist.get_hierarchy(), info.get(), &messages);
  }
  void convert_uninferred() {
    info = std::make_unique<RTL_FAMILY_INFO>(family);
    ai->convert_uninferred_rom(&elab, &netlist, &facade, netlist.get_hierarchy(), info.get());
  }
  OPT_ROM_INFERENCE* rom() { return static_cast<OPT_ROM_INFERENCE*>(ai.get()); }

  test_support::SCOPED_TEMP_DIR dir;
  int family;
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CMP_FACADE facade;
  BASEX_ELABORATE_INFO elab;
  std::list<MSG_POST*> messages;
  std::unique_ptr<RTL_FAMILY_INFO> info;
  std::unique_ptr<OPT_ROM_AI> ai{infer_create_rom_inferencer()};
};

}  // namespace rom_test
