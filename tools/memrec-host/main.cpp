// memrec-host: the synthesis side of the host. It provides the host services in this process,
// applies the command line's settings, then loads libmemrec.so the way the host's synthesis step would.
#include "host_program.h"

int main(int argc, char** argv) {
  host_program::PROGRAM program{"memrec-host", "libmemrec.so",
                                "infers RAMs, ROMs and shift registers in a gate netlist",
                                {},
                                {}};
  return host_program::run_program(program, argc, argv, nullptr);
}
