/*
 * Evaluates a three-valued netlist one clock cycle at a time. Adding nets and cells records them
 * and marks the evaluation order stale; the next settle rebuilds it through prepare, then runs
 * evaluate over the cells, which read and write one shared vector of net values. Registers hold
 * their state apart from their nets: clock_phase computes new state from snapshots taken around a
 * clock change, and evaluate later puts it on the nets. cycle ties these steps together, so
 * set_input must come before the cycle in which its value should count.
 */
#include "sim_circuit.h"

#include <algorithm>
#include <stdexcept>

#include "host_record.h"

namespace {

// X needs its own case: 2 ^ 1 would give 3, which is no net value.
uint8_t inv(uint8_t v) { return v == SIM_X ? SIM_X : static_cast<uint8_t>(v ^ 1); }

// A register's next state; unknown controls give the value every resolution agrees on.
uint8_t next_state(uint8_t d, uint8_t ce, uint8_t sclr, uint8_t sset, uint8_t gate, uint8_t q) {
  // Tries each 0/1 assignment of the unknown controls, at most 16. With ce at X and the other
  // controls inactive, d = 1 and q = 1 give 1 either way, while d = 1 and q = 0 give X.
  uint8_t v[4] = {ce, sclr, sset, gate};
  int unknown[4], n = 0;
  for (int i = 0; i < 4; ++i)
    if (v[i] == SIM_X) unknown[n++] = i;
  uint8_t result = 3;  // none yet
  for (int m = 0; m < (1 << n); ++m) {
    uint8_t w[4] = {v[0], v[1], v[2], v[3]};
    for (int k = 0; k < n; ++k) w[unknown[k]] = static_cast<uint8_t>((m >> k) & 1);
    const bool en = w[0] == SIM_1, clr = w[1] == SIM_1, set = w[2] == SIM_1;
    uint8_t next;
    if (w[3] == SIM_1)
      next = !en ? q : clr ? SIM_0 : set ? SIM_1 : d;
    else
      next = clr ? SIM_0 : set ? SIM_1 : en ? d : q;
    result = result == 3 ? next : (result == next ? result : SIM_X);
  }
  return result;
}

// The single value all listed candidates agree on, else X.
uint8_t agree(const std::vector<uint8_t>& values) {
  if (values.empty()) return SIM_X;
  for (uint8_t v : values)
    if (v != values[0]) return SIM_X;
  return values[0];
}

}  // namespace

SIM_CIRCUIT::SIM_CIRCUIT() {
  add_net("GND");
  add_net("VCC");
  // The two nets added above get numbers 0 and 1, which NET_GND and NET_VCC rely on.
  m_values[NET_GND] = SIM_0;
  m_values[NET_VCC] = SIM_1;
}

int SIM_CIRCUIT::add_net(const std::string& name) {
  // Names, values and drivers are parallel vectors indexed by net number, so they must grow
  // together.
  m_net_names.push_back(name);
  m_values.push_back(SIM_X);
  m_driver.push_back(-1);
  m_prepared = false;
  return static_cast<int>(m_net_names.size()) - 1;
}

void SIM_CIRCUIT::add_input(const std::string& name, int net, bool is_clock) {
  m_inputs.push_back({name, SIM_REF{net, false}, is_clock});
  if (is_clock) m_values[static_cast<size_t>(net)] = SIM_0;
}

void SIM_CIRCUIT::add_output(const std::string& name, SIM_REF source) { m_outputs.push_back({name, source, false}); }

void SIM_CIRCUIT::add_cell(CELL cell) {
  const int index = static_cast<int>(m_cells.size());
  for (int out : cell.outs) {
    if (out < 0) continue;
    // A net has one driving cell at most, and the two constants have none; prepare depends on this
    // to find the single cell an input waits for.
    if (out <= NET_VCC || m_driver[static_cast<size_t>(out)] >= 0)
      throw std::invalid_argument("net " + std::to_string(out) + " (" + m_net_names[static_cast<size_t>(out)] +
                                  ") has more than one driver");
    m_driver[static_cast<size_t>(out)] = index;
  }
  // Gives the cell its power-up state at once, so a circuit can run without a reset first.
  cell.state = cell.power_up;
  m_cells.push_back(std::move(cell));
  m_prepared = false;
}

void SIM_CIRCUIT::add_buffer(SIM_REF in, int out) { add_cell({KIND::BUFFER, SIM_COMB_OP::AND, {in}, {out}}); }

void SIM_CIRCUIT::add_comb(SIM_COMB_OP op, std::vector<SIM_REF> ins, int out) {
  add_cell({KIND::COMB, op, std::move(ins), {out}});
}

void SIM_CIRCUIT::add_mux2(SIM_REF sel, SIM_REF d0, SIM_REF d1, int out) {
  add_cell({KIND::MUX2, SIM_COMB_OP::AND, {sel, d0, d1}, {out}});
}

void SIM_CIRCUIT::add_muxn(std::vector<SIM_REF> sel, std::vector<SIM_REF> data, int out) {
  // The size test makes every index formed from the selects valid: 3 selects require exactly 8
  // data inputs.
  if (sel.size() > 24 || data.size() != (size_t{1} << sel.size()))
    throw std::invalid_argument("wide multiplexer needs 2^select data inputs");
  CELL c{KIND::MUXN, SIM_COMB_OP::AND, std::move(sel), {out}};
  // Taken before the data is appended, so data word i sits at ins[sel_width + i].
  c.sel_width = c.ins.size();
  c.ins.insert(c.ins.end(), data.begin(), data.end());
  add_cell(std::move(c));
}

void SIM_CIRCUIT::add_decoder(std::vector<SIM_REF> addr, std::vector<int> outs) {
  if (addr.size() > 24 || outs.size() != (size_t{1} << addr.size()))
    throw std::invalid_argument("decoder needs 2^address outputs");
  add_cell({KIND::DECODER, SIM_COMB_OP::AND, std::move(addr), std::move(outs)});
}

void SIM_CIRCUIT::add_dff(const SIM_DFF& dff) {
  CELL c{KIND::DFF, SIM_COMB_OP::AND, {dff.d, dff.clk, dff.aclr, dff.apre, dff.ce, dff.sclr, dff.sset, dff.sync_gate},
         {dff.q}};
  c.power_up = dff.power_up;
  add_cell(std::move(c));
}

void SIM_CIRCUIT::add_latch(SIM_REF d, SIM_REF en, SIM_REF clr, int q, uint8_t power_up, SIM_REF pre) {
  CELL c{KIND::LATCH, SIM_COMB_OP::AND, {d, en, clr, pre}, {q}};
  c.power_up = power_up;
  add_cell(std::move(c));
}

void SIM_CIRCUIT::add_block(std::unique_ptr<SIM_BLOCK> block) {
  // The pin lists are copied here, so the block must have filled them before it is added.
  CELL c{KIND::BLOCK, SIM_COMB_OP::AND, block->get_inputs(), block->get_outputs()};
  // Read before the push below, when the size is still the index the block will get.
  c.block = m_blocks.size();
  m_blocks.push_back(std::move(block));
  add_cell(std::move(c));
}

uint8_t SIM_CIRCUIT::get_value(SIM_REF ref) const {
  if (!ref.connected()) return SIM_X;
  uint8_t v = m_values[static_cast<size_t>(ref.net)];
  return ref.inverted ? inv(v) : v;
}

void SIM_CIRCUIT::prepare() {
  if (m_prepared) return;
  // Kahn's order over the inputs each cell reads without a clock; cells left over sit on loops.
  const size_t n = m_cells.size();
  std::vector<std::vector<size_t>> users(n);
  std::vector<size_t> pending(n, 0);
  for (size_t c = 0; c < n; ++c) {
    const CELL& cell = m_cells[c];
    for (size_t i = 0; i < cell.ins.size(); ++i) {
      // A register's data, clock and synchronous controls are used only by clock_phase. Leaving
      // them out of the ordering keeps feedback from a register to its own data from counting as a
      // loop.
      if (cell.kind == KIND::DFF && i != 2 && i != 3) continue;  // only the asynchronous controls
      if (cell.kind == KIND::BLOCK && !m_blocks[cell.block]->is_combinational_input(i)) continue;
      const SIM_REF& r = cell.ins[i];
      if (!r.connected()) continue;
      int d = m_driver[static_cast<size_t>(r.net)];
      // Nets without a driver, such as primary inputs and constants, already hold their value.
      if (d < 0) continue;
      // A cell that reads the same net twice is listed and counted twice, so the countdown below
      // still reaches zero.
      users[static_cast<size_t>(d)].push_back(c);
      ++pending[c];
    }
  }
  m_order.clear();
  m_loop_cells.clear();
  std::vector<size_t> ready;
  for (size_t c = 0; c < n; ++c)
    if (pending[c] == 0) ready.push_back(c);
  // The vector grows during the walk, so it is indexed rather than iterated; push_back could
  // invalidate an iterator.
  for (size_t k = 0; k < ready.size(); ++k) {
    size_t c = ready[k];
    m_order.push_back(c);
    for (size_t u : users[c])
      if (--pending[u] == 0) ready.push_back(u);
  }
  // This also catches cells that are merely fed by a loop, since their count never reaches zero
  // either.
  for (size_t c = 0; c < n; ++c)
    if (pending[c] != 0) m_loop_cells.push_back(c);
  m_prepared = true;
}

void SIM_CIRCUIT::drive(int net, uint8_t value) {
  // Outputs numbered -1 are unused, and their values are dropped.
  if (net >= 0) m_values[static_cast<size_t>(net)] = value;
}

void SIM_CIRCUIT::evaluate(CELL& cell) {
  auto in = [&](size_t i) { return get_value(cell.ins[i]); };
  switch (cell.kind) {
    case KIND::BUFFER:
      drive(cell.outs[0], in(0));
      break;
    case KIND::COMB: {
      // Starts from the value that does not affect the result: 1 for AND, 0 for OR and XOR.
      // Skipped unconnected inputs therefore change nothing.
      uint8_t acc = cell.op == SIM_COMB_OP::AND ? SIM_1 : SIM_0;
      bool unknown = false;
      for (const SIM_REF& r : cell.ins) {
        if (!r.connected()) continue;
        uint8_t v = get_value(r);
        if (v == SIM_X) {
          unknown = true;
          continue;
        }
        if (cell.op == SIM_COMB_OP::AND && v == SIM_0) acc = SIM_0;
        if (cell.op == SIM_COMB_OP::OR && v == SIM_1) acc = SIM_1;
        if (cell.op == SIM_COMB_OP::XOR) acc ^= v;
      }
      if (unknown) {
        // A controlling value decides despite unknown inputs; otherwise unknown.
        bool decided = (cell.op == SIM_COMB_OP::AND && acc == SIM_0) || (cell.op == SIM_COMB_OP::OR && acc == SIM_1);
        if (!decided) acc = SIM_X;
      }
      drive(cell.outs[0], acc);
      break;
    }
    case KIND::MUX2: {
      uint8_t s = cell.ins[0].connected() ? in(0) : SIM_0;
      uint8_t d0 = in(1), d1 = in(2);
      // With an unknown select the output is still known if both data inputs agree: 1 and 1 give
      // 1, 0 and 1 give X.
      drive(cell.outs[0], s == SIM_0 ? d0 : s == SIM_1 ? d1 : agree({d0, d1}));
      break;
    }
    case KIND::MUXN: {
      size_t index = 0;
      std::vector<size_t> unknown;
      for (size_t b = 0; b < cell.sel_width; ++b) {
        uint8_t v = cell.ins[b].connected() ? in(b) : SIM_0;
        if (v == SIM_X)
          unknown.push_back(b);
        else if (v == SIM_1)
          index |= size_t{1} << b;
      }
      if (unknown.empty()) {
        // Selects 1, 0, 1 (bit 0 first) make index 5, which with three selects is ins[8].
        drive(cell.outs[0], in(cell.sel_width + index));
      } else if (unknown.size() > 8) {
        // More than 8 unknown selects would mean at least 512 candidates, so the output becomes X
        // without comparing them, even if they would agree.
        drive(cell.outs[0], SIM_X);
      } else {
        std::vector<uint8_t> candidates;
        // Unknown bits are 0 in index, so OR-ing in each subset of them reaches every selectable
        // word. Index 1 with bit 2 unknown compares words 1 and 5.
        for (size_t m = 0; m < (size_t{1} << unknown.size()); ++m) {
          size_t i = index;
          for (size_t k = 0; k < unknown.size(); ++k)
            if ((m >> k) & 1) i |= size_t{1} << unknown[k];
          candidates.push_back(in(cell.sel_width + i));
        }
        drive(cell.outs[0], agree(candidates));
      }
      break;
    }
    case KIND::DECODER: {
      size_t index = 0, unknown_mask = 0;
      for (size_t b = 0; b < cell.ins.size(); ++b) {
        uint8_t v = cell.ins[b].connected() ? in(b) : SIM_0;
        if (v == SIM_X) unknown_mask |= size_t{1} << b;
        if (v == SIM_1) index |= size_t{1} << b;
      }
      for (size_t w = 0; w < cell.outs.size(); ++w) {
        // An output is possible if its number matches the address in the known bits. With bit 0 at
        // 1 and bit 1 unknown, index is 1 and the mask is 2: outputs 1 and 3 become X, 0 and 2
        // become 0.
        bool possible = (w & ~unknown_mask) == index;
        drive(cell.outs[w], !possible ? SIM_0 : unknown_mask ? SIM_X : SIM_1);
      }
      break;
    }
    case KIND::DFF: {
      uint8_t clr = cell.ins[2].connected() ? in(2) : SIM_0;
      uint8_t pre = cell.ins[3].connected() ? in(3) : SIM_0;
      // Only the asynchronous controls act here; the data input is left to clock_phase. An unknown
      // clear keeps a state of 0, since both outcomes agree, but turns 1 into X; an unknown preset
      // does the reverse.
      if (clr == SIM_1)
        cell.state = SIM_0;
      else if (pre == SIM_1)
        cell.state = SIM_1;
      else if ((clr == SIM_X && cell.state != SIM_0) || (pre == SIM_X && cell.state != SIM_1))
        cell.state = SIM_X;
      drive(cell.outs[0], cell.state);
      break;
    }
    case KIND::LATCH: {
      uint8_t clr = cell.ins[2].connected() ? in(2) : SIM_0;
      uint8_t en = cell.ins[1].connected() ? in(1) : SIM_0;
      uint8_t pre = cell.ins[3].connected() ? in(3) : SIM_0;
      uint8_t d = in(0);
      if (clr == SIM_1)
        cell.state = SIM_0;
      else if (pre == SIM_1)
        cell.state = SIM_1;
      else if (en == SIM_1)
        cell.state = d;
      else if (en == SIM_X && cell.state != d)
        cell.state = SIM_X;
      // Tested after the enable, because an unknown clear or preset also puts freshly latched data
      // in doubt. A clear at 1 outranks the preset, so an unknown preset must not disturb the 0 it
      // forced.
      if ((clr == SIM_X && cell.state != SIM_0) || (clr != SIM_1 && pre == SIM_X && cell.state != SIM_1))
        cell.state = SIM_X;
      drive(cell.outs[0], cell.state);
      break;
    }
    case KIND::BLOCK: {
      // Outputs start at X, so one the block does not write reads as unknown.
      std::vector<uint8_t> ins(cell.ins.size()), outs(cell.outs.size(), SIM_X);
      for (size_t i = 0; i < ins.size(); ++i) ins[i] = in(i);
      m_blocks[cell.block]->evaluate(ins, outs);
      for (size_t o = 0; o < outs.size(); ++o) drive(cell.outs[o], outs[o]);
      break;
    }
  }
}

void SIM_CIRCUIT::settle() {
  prepare();
  for (size_t c : m_order) evaluate(m_cells[c]);
  if (m_loop_cells.empty()) return;
  // Loops (latch feedback, memories read and written combinationally): repeat until stable.
  for (int round = 0; round < 256; ++round) {
    // Loop cells start from the values the nets already hold, which lets feedback keep a stored
    // value. A round that changes no net means the circuit is stable.
    std::vector<uint8_t> before = m_values;
    for (size_t c : m_loop_cells) evaluate(m_cells[c]);
    for (size_t c : m_order) evaluate(m_cells[c]);
    if (before == m_values) return;
  }
  // No stable state: the nets on the loops are unknown.
  host_record::add_error("cycle evaluator: combinational loop does not settle");
  for (size_t c : m_loop_cells)
    for (int out : m_cells[c].outs) drive(out, SIM_X);
  for (size_t c : m_order) evaluate(m_cells[c]);
}

void SIM_CIRCUIT::clock_phase(bool rising) {
  // Must be copied before the clock nets change, as registers take their inputs from it. In a
  // chain of two registers on one clock, the second thus loads the first one's old value.
  std::vector<uint8_t> before = m_values;
  for (const PORT& p : m_inputs)
    if (p.is_clock) m_values[static_cast<size_t>(p.ref.net)] = rising ? SIM_1 : SIM_0;
  // Carries the new clock level through gates and buffers, so edges on derived clocks show up in
  // the second snapshot.
  settle();
  std::vector<uint8_t> after = m_values;
  auto value_in = [](const std::vector<uint8_t>& values, const SIM_REF& r, uint8_t unconnected) {
    if (!r.connected()) return unconnected;
    uint8_t v = values[static_cast<size_t>(r.net)];
    return r.inverted ? inv(v) : v;
  };
  // This loop changes cell and block state but no nets, so the order of cells does not matter; the
  // settle after it shows the new states.
  for (CELL& cell : m_cells) {
    if (cell.kind == KIND::DFF) {
      const SIM_REF& clk = cell.ins[1];
      uint8_t c0 = value_in(before, clk, SIM_0), c1 = value_in(after, clk, SIM_0);
      // Inversion is applied first, so a clock input falling from 1 to 0 is a rising edge on an
      // inverted clock pin. Changes from 0 to X or from X to 1 go on as possible edges.
      if (c0 == c1 || (c0 == SIM_1) || (c1 == SIM_0)) continue;  // no possible rising edge
      // An active clear or preset overrides the edge; evaluate has already forced the state.
      if (value_in(after, cell.ins[2], SIM_0) == SIM_1 || value_in(after, cell.ins[3], SIM_0) == SIM_1) continue;
      uint8_t next = next_state(value_in(before, cell.ins[0], SIM_X), value_in(before, cell.ins[4], SIM_1),
                                value_in(before, cell.ins[5], SIM_0), value_in(before, cell.ins[6], SIM_0),
                                value_in(before, cell.ins[7], SIM_1), cell.state);
      // The edge may or may not have happened, so the state stays known only if loading would not
      // change it: state 1 with next 1 stays 1, with next 0 becomes X.
      if (c0 == SIM_X || c1 == SIM_X) next = next == cell.state ? next : SIM_X;  // an unknown edge
      cell.state = next;
    } else if (cell.kind == KIND::BLOCK) {
      std::vector<uint8_t> b(cell.ins.size()), a(cell.ins.size());
      for (size_t i = 0; i < cell.ins.size(); ++i) {
        // Unconnected block pins arrive as X on both sides. Blocks are called in both phases and
        // must find their own edges by comparing the two vectors.
        b[i] = value_in(before, cell.ins[i], SIM_X);
        a[i] = value_in(after, cell.ins[i], SIM_X);
      }
      m_blocks[cell.block]->clock(b, a);
    }
  }
  settle();
}

void SIM_CIRCUIT::reset() {
  // Driven nets stay X until the next settle, so get_value shows power-up state only after a cycle
  // has run. Inputs must be set again too.
  std::fill(m_values.begin(), m_values.end(), SIM_X);
  m_values[NET_GND] = SIM_0;
  m_values[NET_VCC] = SIM_1;
  for (const PORT& p : m_inputs)
    if (p.is_clock) m_values[static_cast<size_t>(p.ref.net)] = SIM_0;
  for (CELL& c : m_cells) c.state = c.power_up;
  for (auto& b : m_blocks) b->reset();
}

void SIM_CIRCUIT::set_input(size_t index, uint8_t value) {
  // A bad index throws, whereas a value for a clock input is silently ignored because clock_phase
  // owns those nets.
  const PORT& p = m_inputs.at(index);
  if (!p.is_clock) m_values[static_cast<size_t>(p.ref.net)] = value;
}

std::vector<uint8_t> SIM_CIRCUIT::cycle() {
  settle();
  std::vector<uint8_t> sample;
  sample.reserve(m_outputs.size());
  // Sampling comes before the edge, so data loaded by a register in this cycle first shows at its
  // output in the next one.
  for (const PORT& p : m_outputs) sample.push_back(get_value(p.ref));
  clock_phase(true);
  // The falling phase serves inverted clocks and leaves the clock inputs low, as the next call
  // expects.
  clock_phase(false);
  return sample;
}
