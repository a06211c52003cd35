// Device-kind LUT rules of the retimer: whether a LUT outputs 0 at power-up for a proposed
// power-up state of its inputs, per LUT mode (normal, extended, arithmetic), and the device-kind
// edits that absorb an input inversion into a mask and exchange the paired inputs of an extended
// LUT. The retiming pass builds one object for the family of the design.
//
// Masks are read in the retiming form: row r is the output when input k (A = 0 ...) is low exactly
// when bit k of r is 1, so row 0 is "all inputs high". The host stores the masks of some families
// active-high (cdb_lut_input_polarity); PHOPT_RTM_DEVICE::ToRetimeForm and FromRetimeForm convert
// (complementing every input is its own inverse), and every check here takes the retiming form.
#pragma once

#include <cstdint>
#include <set>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

// Power-up state of one LUT input, and of the carry and share signals along a carry chain.
enum PIN_STATE : uint32_t { GND = 0, VCC = 1, MUTABLE = 2, DONT_CARE = 3 };

enum LUT_MODE {
  LUT_MODE_NONE = 0,
  LUT_MODE_NORMAL = 1,
  LUT_MODE_EXTENDED = 2,
  LUT_MODE_ARITHMETIC = 3,
  LUT_MODE_SHARED_ARITHMETIC = 4
};

// One LUT data input; a LUT's inputs are an array of 8 indexed by port type minus DATAA (A..H).
struct MASK_INPUT {
  CDB_ATOM_ITERM* iterm = nullptr;
  CDB_ATOM_OTERM* driver = nullptr;
  PIN_STATE state = DONT_CARE;
  bool absorbable = false;    // the inversion can be absorbed on the driver side
  bool needs_inverter = false;  // the inversion needs an inverter LUT
};

constexpr int PHOPT_RTM_LUT_INPUTS = 8;

class PHOPT_RTM_DEVICE {
 public:
  explicit PHOPT_RTM_DEVICE(int family) : m_family(family) {}
  virtual ~PHOPT_RTM_DEVICE() = default;
  PHOPT_RTM_DEVICE(const PHOPT_RTM_DEVICE&) = delete;
  PHOPT_RTM_DEVICE& operator=(const PHOPT_RTM_DEVICE&) = delete;

  // Absorbs the inversion of one LUT input into *mask; false when impossible. *swap_needed is set
  // when SwapExtInputs must follow.
  virtual bool AtomAbsorbInv(const CDB_ATOM_ITERM* input, bool* swap_needed, unsigned long long* mask) const = 0;
  // Exchanges the drivers of the paired inputs of an extended LUT through the editing unit; a
  // marked terminal follows its driver (marked may be null).
  virtual void SwapExtInputs(CDB_ATOM_NODE* lut, std::set<CDB_ATOM_ITERM*>* marked) const = 0;
  virtual bool ExtendedModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs) const = 0;
  // Updates *carry (and for some kinds *share) to the outgoing state.
  virtual bool ArithmeticModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs, bool shared,
                                       PIN_STATE* carry, PIN_STATE* share) const = 0;

  int family() const { return m_family; }

  // The retiming form of a host mask of `lut`, and back.
  static unsigned long long ToRetimeForm(const CDB_ATOM_NODE* lut, unsigned long long host_mask);
  static unsigned long long FromRetimeForm(const CDB_ATOM_NODE* lut, unsigned long long retime_mask);
  // Row bit k is set when input k is not at VCC (DONT_CARE counts like GND); internal error
  // "inputs[i].state != MUTABLE" for an undecided input among the first `count`.
  static unsigned RowOf(const MASK_INPUT* inputs, const int* order, int count);

 private:
  int m_family;
};

// Families 25 and 45.
class PHOPT_RTM_DEVICE_OSL : public PHOPT_RTM_DEVICE {
 public:
  // Reads "ossel_arith_physical_lutmask" (default on).
  explicit PHOPT_RTM_DEVICE_OSL(int family);
  bool AtomAbsorbInv(const CDB_ATOM_ITERM* input, bool* swap_needed, unsigned long long* mask) const override;
  // Exchanges C/F and D/G.
  void SwapExtInputs(CDB_ATOM_NODE* lut, std::set<CDB_ATOM_ITERM*>* marked) const override;
  // H high: row A B C D E in the low 32 bits; otherwise row A B F G E in the high 32 bits.
  bool ExtendedModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs) const override;
  // Shared arithmetic is refused; the share state is left alone.
  bool ArithmeticModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs, bool shared, PIN_STATE* carry,
                               PIN_STATE* share) const override;
  bool arith_physical_lutmask() const { return m_arith_physical_lutmask; }

 private:
  bool m_arith_physical_lutmask;
};

// Families 15 and 47.
class PHOPT_RTM_DEVICE_VRK : public PHOPT_RTM_DEVICE {
 public:
  explicit PHOPT_RTM_DEVICE_VRK(int family);
  bool AtomAbsorbInv(const CDB_ATOM_ITERM* input, bool* swap_needed, unsigned long long* mask) const override;
  // Exchanges C and G.
  void SwapExtInputs(CDB_ATOM_NODE* lut, std::set<CDB_ATOM_ITERM*>* marked) const override;
  // E and F pick a 16-row quarter; quarters 1 and 3 read G in place of C.
  bool ExtendedModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs) const override;
  bool ArithmeticModeMaskCheck(unsigned long long mask, const MASK_INPUT* inputs, bool shared, PIN_STATE* carry,
                               PIN_STATE* share) const override;
};
