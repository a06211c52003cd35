// LUT input rolling: rotates the logical data inputs of one placed combinational LUT onto its
// physical data pins so that the most critical inputs sit on the highest-numbered free pins. The
// function, the connections and the placement stay; what changes is each input's saved pin
// rotation, recorded in the change tree (so a marker undoes it), after which the LUT's input
// interconnect delays are annotated again. The engine never updates timing itself: it reads the
// margins from the worst-negative-slack map it is handed.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "phopt_tdb_api.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class PHOPT_LABMGR_INTERFACE;
class TDB_EDGE;
class TDB_NODE;

class PHOPT_ROLL_API {
 public:
  virtual ~PHOPT_ROLL_API() = default;
  virtual bool do_roll(CDB_ATOM_NODE* lut, const PHOPT_WNS_MAP& wns) = 0;
};

class PHOPT_ROLL2 : public PHOPT_ROLL_API {
 public:
  // One connected logical input; the most critical (smallest adjusted margin) first, ties by index.
  struct PHOPT_ROLL2_SRC {
    CDB_ATOM_OTERM* src;
    CDB_ATOM_ITERM* iterm;
    int adj_margin;
    uint32_t index;
    bool operator<(const PHOPT_ROLL2_SRC& o) const {
      return adj_margin != o.adj_margin ? adj_margin < o.adj_margin : index < o.index;
    }
  };
  // One candidate physical pin; the highest pin first.
  struct PHOPT_ROLL2_DST {
    int port;
    int pin;
    bool operator<(const PHOPT_ROLL2_DST& o) const { return pin > o.pin; }
  };

  explicit PHOPT_ROLL2(int verbose);
  ~PHOPT_ROLL2() override = default;

  bool do_roll(CDB_ATOM_NODE* lut, const PHOPT_WNS_MAP& wns) override;
  bool get_roll_iterm_vector(CDB_ATOM_NODE* lut, std::vector<PHOPT_ROLL2_SRC>& out, const PHOPT_WNS_MAP& wns,
                             bool print_only);
  bool ok_input(CDB_ATOM_OTERM* src, CDB_ATOM_ITERM* iterm, int partition, TDB_NODE** node, TDB_EDGE** cell_edge);
  bool annotate_roll(CDB_ATOM_NODE* lut, const std::vector<PHOPT_ROLL2_SRC>& inputs);
  int get_best_rotate_input(std::map<int, int>& used, int current, CDB_ATOM_ITERM* iterm, unsigned allowed,
                            int rotation_class, uint32_t index, int& free_lines, bool share_a, bool share_b);
  int get_free_leim_num(CDB_ATOM_NODE* lut, bool& share_a, bool& share_b, bool pair_limited);
  unsigned atom_ckeck_unmask_inputs(CDB_ATOM_NODE* lut);
  bool atom_ckeck_feedback(CDB_ATOM_NODE* lut);
  unsigned modify_mask_for_sharing(CDB_ATOM_ITERM* iterm, int current, unsigned mask, int& free_lines, bool share_a,
                                   bool share_b);

  // "DATAA" ... "DATAH", "UNKNOW" for anything else.
  static const char* pin_name(int port);

 private:
  // The sharing restriction of a pin choice, applied to the mask in place.
  unsigned restrict_for_sharing(int current, unsigned mask, int& free_lines, bool share_a, bool share_b) const;

  PHOPT_LABMGR_INTERFACE* m_lab_mgr;
  PHOPT_TDB_API* m_tdb_api;
  uint32_t m_pin_unit;
  uint32_t m_half_ale;
  uint32_t m_frags_per_ale;
  uint32_t m_lut_size;
  uint32_t m_comb_input_limit;
  uint32_t m_ale_input_limit;
  bool m_roll_at_boundary;
  int m_verbose;
};
