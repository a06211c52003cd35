/*
 * Creates the single taint manager on first request; a test reset drops it, so the next request
 * starts untainted and exact.
 */
#include "tdc_atom_netlist_taint_manager.h"

#include <memory>

#include "host_test.h"

namespace {

std::unique_ptr<TDC_ATOM_NETLIST_TAINT_MANAGER> s_taint_manager;

void reset_taint_manager() { s_taint_manager.reset(); }

}  // namespace

TDC_ATOM_NETLIST_TAINT_MANAGER* tdc_get_atom_netlist_taint_manager() {
  if (!s_taint_manager) {
    s_taint_manager = std::make_unique<TDC_ATOM_NETLIST_TAINT_MANAGER>();
    host_test::add_reset_hook(&reset_taint_manager);
  }
  return s_taint_manager.get();
}
