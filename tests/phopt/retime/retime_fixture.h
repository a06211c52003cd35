// A design in the fitter environment with the design model and the editing singleton of one phase,
// on a chosen device family, for the retiming pass's rules and records.
#pragma once

#include <memory>

#include "../apply/apply_test_util.h"
#include "dev_device.h"

class RETIME_FIXTURE : public APPLY_FIXTURE {
 protected:
  // The margin tests' design (one clock, period 5000, worst slack 4191): a -> l.DATAA, m.DATAA;
  // b -> l.DATAB; l -> q -> o; m -> r -> ro; only b and l placed. b.Q and l.DATAB are on the worst
  // path (margin 0); a.Q, l.DATAA and m.DATAA are 26 shorter.
  struct MARGIN_DESIGN {
    CDB_ATOM_NODE *clk, *a, *b, *l, *m, *q, *r;
  };
  MARGIN_DESIGN build_margin_design() {
    MARGIN_DESIGN x;
    x.clk = b.input("clk");
    CDB_ATOM_OTERM* d = b.out(b.input("d"));
    x.a = b.ff("a", d, b.out(x.clk));
    x.b = b.ff("b", d, b.out(x.clk));
    x.l = b.lut("l", {b.out(x.a), b.out(x.b)}, 0x8);
    x.m = b.lut("m", {b.out(x.a)}, 0x1);
    x.q = b.ff("q", b.out(x.l), b.out(x.clk));
    x.r = b.ff("r", b.out(x.m), b.out(x.clk));
    b.output("o", b.out(x.q));
    b.output("ro", b.out(x.r));
    b.place(x.b, 1.0f, 1.0f);
    b.place(x.l, 3.0f, 1.0f);
    return x;
  }
  // Makes the family's device current, then the design model and the editing singleton.
  void start(int family = 25, PHOPT_STRATEGY_TYPE phase = PHOPT_STRATEGY_POST_APL_BLE) {
    DMGR_UTILITY::set_current_device(family);
    init(phase);
    start_editing(false);
  }
  void TearDown() override {
    APPLY_FIXTURE::TearDown();
    DMGR_UTILITY::clear_current_device();
  }
};
