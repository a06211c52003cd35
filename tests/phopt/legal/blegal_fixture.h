// The legaliser tests' fixture: a placed design with three LABs in a phase-8 design model, a clock
// and a data input, the editing singleton, and readers of LAB slots and module debug lines.
#pragma once

#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "msg_debug.h"
#include "phopt_blegal.h"

class BLEGAL_FIXTURE : public APPLY_FIXTURE {
 protected:
  using SLOTS = std::vector<CDB_ATOM_NODE*>;

  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    m_mgr = install_facade(3);
    m_clk = b.out(b.input("clk"));
    m_d = b.out(b.input("d"));
  }
  void start() {
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing();
    host_record::clear();
  }
  SLOTS slots(int lab) {
    SLOTS s;
    m_mgr->get_lab_slots(lab, &s);
    return s;
  }
  SLOTS unslotted(int lab) {
    SLOTS s;
    m_mgr->get_unslotted_atoms(lab, &s);
    return s;
  }
  std::vector<std::string> lines() { return phopt_debug_lines(); }
  static PHOPT_BLEGAL::SETTINGS settings() { return PHOPT_BLEGAL::SETTINGS::load_time(); }

  HOST_LAB_MANAGER* m_mgr = nullptr;
  CDB_ATOM_OTERM* m_clk = nullptr;
  CDB_ATOM_OTERM* m_d = nullptr;
};
