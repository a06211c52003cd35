/*
 * Builds the netlist from one shared clock pin and, for each RAM, a gate with input pins for its
 * addresses, data and write enable and output pins for its read data. Two helpers create a pin and
 * join it to its net. Nothing is random: a RAM's size and names follow from its index alone.
 */
#include "gen_ram_netlist.h"

#include <string>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_ram.h"
#include "msg_format.h"

namespace {

CDB_SGATE_OTERM* add_input(CDB_SGATE_NETLIST* n, const std::string& pin) {
  // The 0 selects an input pin, which drives its net from its output terminal; add_output passes 1
  // and is driven through its input terminal.
  auto* io = new CDB_SGATE_IO(n->get_name_table().get_or_create(pin, nullptr), 0, pin);
  n->add_node(io, true);
  return io->get_oterm(0);
}

void add_output(CDB_SGATE_NETLIST* n, const std::string& pin, CDB_SGATE_OTERM* source) {
  auto* io = new CDB_SGATE_IO(n->get_name_table().get_or_create(pin, nullptr), 1, pin);
  n->add_node(io, true);
  source->insert_fanout(io->get_iterm(0));
}

}  // namespace

std::unique_ptr<CDB_SGATE_NETLIST> gen_ram_netlist(int rams) {
  auto n = std::make_unique<CDB_SGATE_NETLIST>();
  CDB_SGATE_OTERM* clk = add_input(n.get(), "clk");
  for (int r = 0; r < rams; ++r) {
    // The periods 7 and 32 share no factor, so a pair of sizes repeats only after 224 RAMs. RAM 10
    // gets 7 address bits and 11 data bits.
    const int aw = 4 + r % 7, width = 1 + r % 32;
    const std::string base = msg_format("ram%d", r);
    auto* ram = new CDB_SGATE_SYNCHRONOUS_RAM(base, aw, aw, width, width, 0, 0);
    n->add_node(ram, true);
    ram->set_instance_name(n->get_name_table().get_or_create(base, nullptr));
    ram->set_rdw_behavior(0, CDB_RAM_RDW_OLD_DATA);
    for (int i = 0; i < aw; ++i) {
      add_input(n.get(), msg_format("%s_wa[%d]", base.c_str(), i))->insert_fanout(ram->get_iterm_by_type(DB_IN_WADDR_A, i));
      add_input(n.get(), msg_format("%s_ra[%d]", base.c_str(), i))->insert_fanout(ram->get_iterm_by_type(DB_IN_RADDR_A, i));
    }
    for (int i = 0; i < width; ++i) {
      add_input(n.get(), msg_format("%s_d[%d]", base.c_str(), i))->insert_fanout(ram->get_iterm_by_type(DB_IN_DATAIN, i));
      add_output(n.get(), msg_format("%s_q[%d]", base.c_str(), i), ram->get_oterm_by_type(DB_OUT_DATAOUT, i));
    }
    add_input(n.get(), base + "_we")->insert_fanout(ram->get_iterm_by_type(DB_IN_WE_A));
    clk->insert_fanout(ram->get_iterm_by_type(DB_IN_WCLK_A));
    clk->insert_fanout(ram->get_iterm_by_type(DB_IN_RCLK_A));
    // The controls without a pin get constants: both clears low, the read clock enable high.
    ram->get_iterm_by_type(DB_IN_WCLR_A)->set_gnd();
    ram->get_iterm_by_type(DB_IN_RCE_A)->set_vcc();
    ram->get_iterm_by_type(DB_IN_RCLR_A)->set_gnd();
  }
  return n;
}
