// What the LAB checker needs to know of one atom: its kind, its connected LUT data inputs, the nets
// its inputs read and the nets it drives. A net is a stable number (the driving output terminal's
// atom id and port index); constant ties and unconnected inputs read no net. An adapter makes
// descriptors from atoms of the atom netlist; tests and the placer may build them directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;

using LBLK_NET = long long;
constexpr LBLK_NET LBLK_NO_NET = -1;

enum class LBLK_ATOM_KIND : uint8_t {
  LUT,     // combinational cell: a LUT position
  FF,      // flip-flop: a register position
  LUTRAM,  // LUT-RAM cell: a LUT position
  OTHER,   // anything else (pins, DSP, RAM blocks): never in a LAB
};

struct LBLK_ATOM_DESC {
  CDB_ATOM_NODE* atom = nullptr;  // the atom described; null for a descriptor-only check
  unsigned id = 0;
  std::string name;
  LBLK_ATOM_KIND kind = LBLK_ATOM_KIND::OTHER;
  int num_data_inputs = 0;           // connected LUT data inputs
  std::vector<LBLK_NET> data_nets;   // LUT: the nets of its connected data inputs; FF: its data net
  LBLK_NET clock_net = LBLK_NO_NET;  // FF clock, clock enable, asynchronous and synchronous clear
  LBLK_NET ena_net = LBLK_NO_NET;
  LBLK_NET clear_net = LBLK_NO_NET;
  LBLK_NET sclr_net = LBLK_NO_NET;
  std::vector<LBLK_NET> out_nets;    // nets the atom drives
  CDB_ATOM_ITERM* data_iterm = nullptr;  // FF: its data input terminal (a dedicated connection)

  bool is_lut_position_kind() const { return kind == LBLK_ATOM_KIND::LUT || kind == LBLK_ATOM_KIND::LUTRAM; }
  bool drives(LBLK_NET n) const {
    for (LBLK_NET o : out_nets)
      if (o == n) return true;
    return false;
  }
};

// Makes descriptors of atoms for the checker.
class LBLK_ATOM_DESCRIBER {
 public:
  virtual ~LBLK_ATOM_DESCRIBER() = default;
  virtual LBLK_ATOM_DESC describe(CDB_ATOM_NODE* atom) const = 0;
};
