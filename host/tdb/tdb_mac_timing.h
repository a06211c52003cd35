// The timing cell of a DSP (MAC) block with a register stage in use, following the block's logic
// (cut_mac_function.h): per multiply-add unit u three internal points, x<u> after the product,
// y<u> after the first pipeline point and z<u> before the outputs; a used stage is a keeper at its
// place: "in<P>_reg" on each registered data input port, "s1_<u>" and "s2_<u>" on the pipeline,
// "out<P>_reg" on each registered output port. Data edges run input -> x (product delay, or setup
// into the input register and clock-to-output plus product delay after it), x -> y (pipeline),
// y -> z (output), z -> outputs (0, or through the output register), a pipeline keeper taking
// setup before it and clock-to-output after it. Clock input k clocks the keepers of clock k + 1,
// clock enable k adds its setup edge into them, CLR0 (stage 0) and CLR1 (the rest) an asynchronous
// edge with clear type 2, else a synchronous-clear setup edge. Data inputs of other ports feed both
// x points; other outputs take both z points. A block without a used stage keeps the plain cell (an
// arc from every data input to every output).
#pragma once

#include <cstdint>
#include <functional>

#include "tdb_delay_model.h"
#include "tdb_netlist.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class TDB_MAC_TIMING {
 public:
  // Some register stage of the block is in use.
  static bool is_staged(const CDB_ATOM_NODE* mac);
  // The cell was built with its stages (it has internal nodes).
  static bool has_stages(const TDB_NETLIST& nl, uint32_t atom_id);
  // Creates the internal nodes, their edges and the edges into the output nodes (which exist).
  static void build_internal(TDB_NETLIST& nl, const CDB_ATOM_NODE* mac, const TDB_DELAY_MODEL& delays,
                             const std::function<TDB_NODE*(const CDB_ATOM_OTERM*)>& output_node);
  // The edges from the input node of a terminal into the cell.
  static void connect_input(TDB_NETLIST& nl, const CDB_ATOM_ITERM* iterm, uint32_t input_node,
                            const TDB_DELAY_MODEL& delays);
};
