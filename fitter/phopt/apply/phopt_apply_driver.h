// One driver that the apply engine offers to a solution generator: the driver's output terminal,
// its critical load (null when the driver is offered without one) and its position in the sweep's
// driver list. The engine fills the three fields once the generator's visit_driver returned the
// object, owns it from then on and deletes it through the virtual destructor after its solutions
// were generated. A generator may derive from it to keep what it learnt about the driver.
#pragma once

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class PHOPT_APPLY_DRIVER {
 public:
  PHOPT_APPLY_DRIVER() = default;
  PHOPT_APPLY_DRIVER(const PHOPT_APPLY_DRIVER&) = delete;
  PHOPT_APPLY_DRIVER& operator=(const PHOPT_APPLY_DRIVER&) = delete;

  // Smaller ranks are offered first; the base ranks by the order of the offers.
  virtual int get_rank() { return m_index; }
  virtual ~PHOPT_APPLY_DRIVER() = default;

  CDB_ATOM_OTERM* m_oterm = nullptr;
  CDB_ATOM_ITERM* m_iterm = nullptr;
  int m_index = 0;  // drivers already in the engine's list when this one was appended
};

// Driver order of a sweep: smaller rank first, then the smaller id of the driver's atom.
bool phopt_cmp_drivers(PHOPT_APPLY_DRIVER* a, PHOPT_APPLY_DRIVER* b);
