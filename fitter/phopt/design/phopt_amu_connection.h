// One connection in the host's connection-description layout plus the timing node that drives it,
// so that a connection made again can be hooked into the timing netlist without a search.
#pragma once

#include "amm_connection_desc.h"

class TDB_NODE;

struct PHOPT_AMU_CONNECTION : public AMM_CONNECTION_DESC {
  TDB_NODE* src_tdb_node = nullptr;

  // Driver side reset to oterm; src_tdb_node = node, or when null the timing source of the
  // terminal's first fanout (null without fanout). The load side is left alone.
  void set(CDB_ATOM_OTERM* oterm, TDB_NODE* node = nullptr);
  // Load side reset to input `port` (index) of `node`: its terminal when it has one, else one the
  // connection adds.
  void set_new_load(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, unsigned short index = 0);
};
