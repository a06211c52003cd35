#include "phopt_hfs.h"

#include "phopt_msg.h"

void PHOPT_HFS::run_hfs_rdup(bool early) {
  phopt_msg_debug("PHOPT_HFS: %s high-fanout register duplication is not available.\n", early ? "early" : "late");
}
