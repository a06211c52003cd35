// The host's delay-estimation model: the delay of one connection from the answers a caller gives
// about it (pin locations, dedicated, same cluster, physical input port). Unanswered questions take
// the model's own view: no location means distance 0, the connection is inside one LAB when both
// ends lie in the same cell, and an unknown port is the load terminal's physical port when the
// terminal is given (the unknown-port offset otherwise). A connection from an input pin into a clock
// input goes through the global clock network: its delay depends on the load's clock sector and its
// place in it only (clock_network_ps). The numbers are the table timing model's (csu_table_timing_model.h).
#pragma once

#include "cdb_atom_types.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;

// Four delays of a connection in seconds.
struct PTI_DEM_RESULT {
  float min_rise = 0, min_fall = 0, max_rise = 0, max_fall = 0;
};

class PTI_DEM {
 public:
  // The questions the model asks about a connection. Every question also receives the load terminal
  // and an int; each returns true when it answered. The defaults answer nothing.
  class CONNECTION_CALLBACKS {
   public:
    virtual ~CONNECTION_CALLBACKS() {}
    virtual bool get_pin_locations(short* /*x1*/, short* /*y1*/, short* /*x2*/, short* /*y2*/, CDB_ATOM_ITERM*, int) {
      return false;
    }
    virtual bool get_atom_locations(short* /*x1*/, short* /*y1*/, short* /*sub1*/, short* /*x2*/, short* /*y2*/,
                                    short* /*sub2*/, CDB_ATOM_ITERM*, int) {
      return false;
    }
    virtual bool get_num_pipe_registers(int* /*count*/, CDB_ATOM_ITERM*, int) { return false; }
    virtual bool get_dedicated(bool* /*dedicated*/, CDB_ATOM_ITERM*, int) { return false; }
    virtual bool get_placer_info(int* /*src_lab*/, int* /*dst_lab*/, CDB_ATOM_ITERM*, int) { return false; }
    virtual bool get_assume_same_cluster(bool* /*same*/, CDB_ATOM_ITERM*, int) { return false; }
    virtual bool get_phys_impls(int* /*src_impl*/, int* /*dst_impl*/, CDB_ATOM_ITERM*, int) { return false; }
    virtual bool get_criticality(float* /*criticality*/, CDB_ATOM_ITERM*, int) { return false; }
    virtual bool get_crf_derate(float* /*derate*/, CDB_ATOM_ITERM*, int) { return false; }
    virtual bool get_iport(DB_INPUT_PORT_TYPE* /*port_type*/, CDB_ATOM_ITERM*, int) { return false; }
  };

  // The model of the current device (the compiler facade is not needed: one device per process).
  static PTI_DEM* get_instance(const void* cmp, int index);

  // Four delays (seconds) of the connection into `iterm`; false when there is no current device.
  bool get_connection_delay(PTI_DEM_RESULT* result, CDB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS& cb) const;

  // The same estimate in picoseconds (max rise), from explicit answers; port_type 29241 = unknown.
  // pads: INPUT_PAD when an input pad drives the connection, OUTPUT_PAD when it ends at an output pad.
  enum PADS { NO_PAD = 0, INPUT_PAD = 1, OUTPUT_PAD = 2 };
  static int estimate_ps(int family, int distance, bool same_cluster, bool dedicated, int port_type, int pads = NO_PAD);
  // All four delays in picoseconds (max rise, min rise, max fall, min fall). The seconds of
  // get_connection_delay are exactly these times 1e-12 (single precision), so rounding them back to
  // picoseconds gives these numbers again.
  static void estimate_4_ps(int family, int distance, bool same_cluster, bool dedicated, int port_type, int q[4],
                            int pads = NO_PAD);
  // Four delays (ps) of the connection from `driver` into `load` as the atoms are placed now
  // (PTI_PLACED_CONNECTION_CALLBACKS); the current device's family, or the default speed without one.
  // A null driver is an unplaced one.
  static void estimate_placed_ps(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int q[4]);
  // The same for the connection into the load terminal: its physical port (saved rotation, else
  // its own) sets the pin offset, and a LUT output into a register's data input of the same
  // early-placement cell is dedicated while neither atom has a location index.
  static void estimate_placed_load_ps(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load, int q[4]);

  // Clock inputs: a register's clock and the LUT-RAM clocks.
  static bool is_clock_port(int port_type);
  // The global clock network's delay (ps, with the family's speed) into a clock input at cell (x, y)
  // of the current device (csu_table_timing_model.h); false without a device.
  static bool clock_network_ps(int x, int y, bool located, int family, int* ps);
  // The largest spread of clock arrival inside one clock sector of the current device (ps).
  static int sector_skew_ps(int family);

 private:
  // The driver and load atoms, when known, are the connection's (the load terminal's source and atom
  // otherwise).
  static void answer(CDB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS& cb, int family, int q[4],
                     const CDB_ATOM_NODE* driver = nullptr, const CDB_ATOM_NODE* load = nullptr);
};
