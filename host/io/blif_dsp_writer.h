// A MAC atom written as BLIF logic: each multiply-add unit as AND, XOR and majority gates (an
// array of ripple-carry rows), each register stage as latches, with a clock enable or a
// synchronous clear as a multiplexer in front of the latch (cut_mac_function.h describes the
// block). Nets of the block are named "<atom>~<k>".
#pragma once

#include <functional>
#include <ostream>
#include <string>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

struct BLIF_DSP_NETS {
  // The net driving an input terminal, uninverted (a tie or an open terminal: a constant net).
  std::function<std::string(const CDB_ATOM_ITERM*)> source;
  // A net name not used yet, from a base.
  std::function<std::string(const std::string&)> fresh;
  // The net of an output terminal.
  std::function<std::string(const CDB_ATOM_OTERM*)> output;
  // The constant nets.
  std::function<std::string(bool)> constant;
};

// Empty when the atom can be written, else the reason (logic not modelled, an asynchronous clear
// in use, a registered stage without a clock).
std::string blif_dsp_unwritable(const CDB_ATOM_NODE* mac);
void blif_write_dsp(const CDB_ATOM_NODE* mac, const BLIF_DSP_NETS& nets, std::ostream& text);
