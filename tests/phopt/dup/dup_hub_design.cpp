#include "dup_hub_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "blif_writer.h"
#include "dev_device.h"
#include "fitcc_device.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "place_design.h"
#include "test_support.h"

DUP_HUB_DESIGN build_dup_hub_design(CDB_TEST_BUILDER& b, int loads, int stage, std::string* error) {
  DUP_HUB_DESIGN d;
  d.rows = (loads + d.columns - 1) / d.columns;
  // A period the hub's net across the device misses.
  cfg_set_value("tdc_clock_period", "4000");
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* in = b.input("d");
  // The hub's data comes through a register beside it, so copies of the hub anywhere stay a short
  // hop from their source (the input pad may lie across the device).
  CDB_ATOM_NODE* src = b.ff("src", b.out(in), b.out(clk));
  d.hub = b.ff("hub", b.out(src), b.out(clk));
  std::vector<CDB_ATOM_NODE*> level;
  std::vector<CDB_ATOM_NODE*> luts;
  // Each XOR stage and its register sit at the centre of what they fold (placed after the placer).
  std::vector<std::pair<CDB_ATOM_NODE*, std::vector<CDB_ATOM_NODE*>>> folds;
  for (int i = 0; i < loads; ++i) {
    const std::string n = std::to_string(i);
    // q_i toggles whenever the hub is 1: l_i = hub XOR q_i.
    CDB_ATOM_NODE* q = b.ff("q" + n, nullptr, b.out(clk));
    CDB_ATOM_NODE* l = b.lut("l" + n, {b.out(d.hub), b.out(q)}, 0x6);
    b.netlist()->connect(q->get_input_term_by_type(DB_FF_DATA), b.out(l));
    luts.push_back(l);
    level.push_back(q);
  }
  for (int depth = 0; level.size() > 1; ++depth) {
    std::vector<CDB_ATOM_NODE*> next;
    for (size_t i = 0; i < level.size(); i += 4) {
      std::vector<CDB_ATOM_OTERM*> ins;
      for (size_t j = i; j < level.size() && j < i + 4; ++j) ins.push_back(b.out(level[j]));
      const unsigned long long mask[] = {0, 0x2, 0x6, 0x96, 0x6996};
      const std::string n = std::to_string(depth) + "_" + std::to_string(i / 4);
      CDB_ATOM_NODE* x = b.lut("x" + n, ins, mask[ins.size()]);
      next.push_back(b.ff("r" + n, b.out(x), b.out(clk)));
      folds.push_back({x, std::vector<CDB_ATOM_NODE*>(level.begin() + i, level.begin() + std::min(level.size(), i + 4))});
    }
    level = next;
  }
  CDB_ATOM_NODE* top = level[0];
  CDB_ATOM_NODE* out = b.output("o", b.out(top));
  // Placed for wire length only: the hub's loads spread over many LABs.
  PLACE_OPTIONS o = place_default_options();
  o.timing_tradeoff = 0;
  if (!place_netlist(b.netlist(), o, static_cast<PLACE_STAGE>(stage), nullptr, error)) return d;
  const FITCC_DEVICE* grid = DMGR_UTILITY::get_current_device()->get_fitcc_device();
  const float nx = static_cast<float>(grid->get_nx()), ny = static_cast<float>(grid->get_ny());
  b.place(d.hub, (nx - 1.0f) * 0.5f, (ny - 1.0f) * 0.5f);
  b.place(src, (nx - 1.0f) * 0.5f, (ny - 1.0f) * 0.5f);
  for (int i = 0; i < loads; ++i) {
    const float x = 1.0f + static_cast<float>(i % d.columns) * (nx - 3.0f) / static_cast<float>(d.columns - 1);
    const float y = 1.0f + static_cast<float>(i / d.columns) * (ny - 3.0f) / static_cast<float>(d.rows - 1);
    b.place(luts[i], x, y);
    b.place(b["q" + std::to_string(i)], x, y);
  }
  for (auto& [x, ins] : folds) {
    float sx = 0.0f, sy = 0.0f;
    for (CDB_ATOM_NODE* a : ins) {
      sx += a->get_eplace_x();
      sy += a->get_eplace_y();
    }
    const float n = static_cast<float>(ins.size());
    b.place(x, sx / n, sy / n);
    CDB_ATOM_NODE* r = CDB_TEST_BUILDER::out(x)->get_raw_fanout()[0]->get_my_node();
    b.place(r, sx / n, sy / n);
  }
  // The output sits by the last register, so the hub's net stays the critical one.
  b.place(out, top->get_eplace_x(), top->get_eplace_y());
  return d;
}

std::string dup_write_blif(const CDB_ATOM_NETLIST& netlist, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  BLIF_WRITER::write_file(netlist, path);
  return path;
}

bool dup_abc_dsec(const std::string& before_blif, const CDB_ATOM_NETLIST& after, std::string* log) {
  return test_support::abc_equivalent("dsec", before_blif, dup_write_blif(after, "dup_after.blif"), log);
}

void dup_expect_equivalent(const std::string& before_blif, const CDB_ATOM_NETLIST& after) {
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(dup_abc_dsec(before_blif, after, &log)) << log;
}
