// The host's description of one connection, filled by AMM_ATOM_MOD_UTILITY::describe_connection and
// consumed by connect. Field order and defaults are the host's; clients may append fields of their own.
#pragma once

#include "cdb_atom_types.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

struct AMM_CONNECTION_DESC {
  void* m_host_ptr = nullptr;                            // the driver's atom when described
  DB_OUTPUT_PORT_TYPE oport = DB_MAX_OUTPUT_PORT_TYPE;   // driver port type
  unsigned short m_oport_index = 0;                      // driver port index
  CDB_ATOM_OTERM* oterm = nullptr;                       // driver (null: constant or none)
  int bp_id = -1;                                        // boundary-port id of the connection
  CDB_ATOM_NODE* inode = nullptr;                        // load atom (connect adds a terminal when iterm is null)
  DB_INPUT_PORT_TYPE iport = DB_MAX_INPUT_PORT_TYPE;     // port type of the load terminal
  DB_INPUT_PORT_TYPE m_iport_usage = DB_MAX_INPUT_PORT_TYPE;  // the load's any-usage port type
  unsigned short iport_index = 0;                        // port index of the load terminal
  CDB_ATOM_ITERM* iterm = nullptr;                       // load terminal
  int m_global_type = 0;                                 // global-signal type of the load
  int m_host_id = -1;
  bool vcc = false;        // the driver is the constant one
  bool gnd = false;        // the driver is the constant zero
  bool inverted = false;   // the load inverts the signal
  bool m_flag3 = false;
  bool m_flag4 = false;
  bool m_flag5 = false;

  // Resets the driver side to oterm (port fields from the terminal).
  void set_driver(CDB_ATOM_OTERM* driver);
  // Sets the load side to an existing terminal (inode and port fields from it).
  void set_load(CDB_ATOM_ITERM* load);
};
