// A flat circuit for cycle evaluation: nets carrying 0, 1 or X, driven by cells (buffers,
// AND/OR/XOR gates, two-input and wide multiplexers, address decoders, registers, latches) and by
// blocks (memories and memory components with their own state). Gate netlists are translated into
// it; tests may also build one directly.
//
// A cycle: the inputs are applied with every clock input low and the circuit settles; the outputs
// are sampled; then every clock input rises, the circuit settles without changing state, each
// register or block whose clock went from 0 to 1 takes the values it saw before the change, and
// the circuit settles again; then the clocks fall, and registers on an inverted clock act the same
// way. Asynchronous clears and presets and latches act while the circuit settles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Net values.
inline constexpr uint8_t SIM_0 = 0, SIM_1 = 1, SIM_X = 2;

// A cell input: a net, possibly inverted. Net -1 is an input left unconnected; each cell kind says
// what an unconnected input means.
struct SIM_REF {
  int net = -1;
  bool inverted = false;
  bool connected() const { return net >= 0; }
};

enum class SIM_COMB_OP { AND, OR, XOR };

// A register. At a rising edge of clk: when sync_gate is 1 (unconnected: 1),
// next = ce ? (sclr ? 0 : sset ? 1 : d) : q; when it is 0, next = sclr ? 0 : sset ? 1 : ce ? d : q
// (ce unconnected: 1; sclr, sset unconnected: 0). aclr and apre (unconnected: 0) force 0 or 1 while
// they are 1, aclr first. An unconnected clock never ticks.
struct SIM_DFF {
  SIM_REF d, clk, aclr, apre, ce, sclr, sset, sync_gate;
  int q = -1;
  uint8_t power_up = SIM_0;
};

// The state of a block's input pins around a clock change.
class SIM_BLOCK {
 public:
  virtual ~SIM_BLOCK() = default;
  // The nets the block reads and drives, in its own pin order.
  const std::vector<SIM_REF>& get_inputs() const { return m_inputs; }
  const std::vector<int>& get_outputs() const { return m_outputs; }
  // Whether an input reaches an output without a clock (ordering of evaluation).
  virtual bool is_combinational_input(size_t input) const = 0;
  // Computes the outputs from the current inputs and the state; may change level-sensitive state.
  virtual void evaluate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) = 0;
  // Called after a clock change with the inputs before it and after it; the block acts on the
  // rising edges it sees.
  virtual void clock(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) = 0;
  // Back to the power-up state.
  virtual void reset() = 0;
  virtual std::string describe() const = 0;

 protected:
  std::vector<SIM_REF> m_inputs;
  std::vector<int> m_outputs;
};

class SIM_CIRCUIT {
 public:
  static constexpr int NET_GND = 0, NET_VCC = 1;

  SIM_CIRCUIT();
  int add_net(const std::string& name = "");
  int get_net_count() const { return static_cast<int>(m_net_names.size()); }
  const std::string& get_net_name(int net) const { return m_net_names[static_cast<size_t>(net)]; }

  // Primary ports, one bit each, named ("addr[3]"). Clock inputs are low while inputs are applied
  // and are pulsed by the cycle.
  void add_input(const std::string& name, int net, bool is_clock = false);
  void add_output(const std::string& name, SIM_REF source);

  void add_buffer(SIM_REF in, int out);
  // An unconnected input of an AND counts as 1, of an OR or XOR as 0.
  void add_comb(SIM_COMB_OP op, std::vector<SIM_REF> ins, int out);
  // out = sel ? d1 : d0.
  void add_mux2(SIM_REF sel, SIM_REF d0, SIM_REF d1, int out);
  // out = data[sel], sel bit 0 first; data holds 2^|sel| inputs.
  void add_muxn(std::vector<SIM_REF> sel, std::vector<SIM_REF> data, int out);
  // outs[w] = (addr == w), addr bit 0 first; outs holds 2^|addr| nets (-1 for unused).
  void add_decoder(std::vector<SIM_REF> addr, std::vector<int> outs);
  void add_dff(const SIM_DFF& dff);
  // Transparent while en is 1; clr forces 0, then pre forces 1 (both unconnected: 0).
  void add_latch(SIM_REF d, SIM_REF en, SIM_REF clr, int q, uint8_t power_up = SIM_0, SIM_REF pre = {});
  // Takes ownership.
  void add_block(std::unique_ptr<SIM_BLOCK> block);

  struct PORT {
    std::string name;
    SIM_REF ref;
    bool is_clock = false;
  };
  const std::vector<PORT>& get_inputs() const { return m_inputs; }
  const std::vector<PORT>& get_outputs() const { return m_outputs; }

  // Back to power-up: register, latch and block state; all non-clock inputs X.
  void reset();
  // Sets a non-clock input by port index.
  void set_input(size_t index, uint8_t value);
  // One cycle as described above; returns the outputs sampled before the clock edge, in port order.
  std::vector<uint8_t> cycle();
  uint8_t get_value(SIM_REF ref) const;

 private:
  enum class KIND { BUFFER, COMB, MUX2, MUXN, DECODER, DFF, LATCH, BLOCK };
  struct CELL {
    KIND kind;
    SIM_COMB_OP op = SIM_COMB_OP::AND;
    std::vector<SIM_REF> ins;  // MUX2: sel d0 d1; MUXN: sel... data...; DFF: d clk aclr apre ce sclr sset gate; LATCH: d en clr pre
    std::vector<int> outs;
    size_t sel_width = 0;
    uint8_t power_up = SIM_0;
    uint8_t state = SIM_0;
    size_t block = 0;  // index into m_blocks
  };

  void add_cell(CELL cell);
  void prepare();
  void settle();
  void evaluate(CELL& cell);
  void clock_phase(bool rising);
  void drive(int net, uint8_t value);

  std::vector<std::string> m_net_names;
  std::vector<uint8_t> m_values;
  std::vector<int> m_driver;  // cell index per net, -1: none (inputs, constants)
  std::vector<PORT> m_inputs, m_outputs;
  std::vector<CELL> m_cells;
  std::vector<std::unique_ptr<SIM_BLOCK>> m_blocks;
  // Evaluation order: cells in dependency order, then the cells on loops (settled by iteration).
  bool m_prepared = false;
  std::vector<size_t> m_order;
  std::vector<size_t> m_loop_cells;
};
