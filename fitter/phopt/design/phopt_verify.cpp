// The verify flow: writers that show the neighbourhood of an edited atom before and after the edit,
// made only when "phopt_verify_write_verilog" is on (read once at load).
#include "phopt_load_settings.h"
#include "phopt_msg.h"
#include "phopt_verilog.h"

namespace {
// Incremented before each verify writer is made; never reset.
int s_phopt_verify_loop_index = 0;
}  // namespace

PHOPT_MSG* phopt_verify_msg() {
  static PHOPT_MSG msg("Verify");
  return &msg;
}

PHOPT_VERILOG* phopt_get_verilog_writer(const std::vector<CDB_ATOM_NODE*>& atoms) {
  if (!s_phopt_verify_write_verilog) return nullptr;
  ++s_phopt_verify_loop_index;
  auto* writer = new PHOPT_VERILOG(atoms, static_cast<unsigned>(s_phopt_verify_levels), s_phopt_verify_loop_index);
  writer->write_verilog("orig", "phopt", phopt_verify_msg());
  return writer;
}

PHOPT_VERILOG* phopt_get_verilog_writer(CDB_ATOM_NODE* atom) {
  return phopt_get_verilog_writer(std::vector<CDB_ATOM_NODE*>{atom});
}

void phopt_write_post_verilog(PHOPT_VERILOG* writer, bool destroy) {
  if (!writer) return;
  writer->write_verilog("phopt", "phopt", phopt_verify_msg());
  if (destroy) delete writer;
}

void phopt_delete_verilog_writer(PHOPT_VERILOG* writer, bool keep_files) {
  if (!writer) return;
  if (!keep_files) writer->delete_files();
  delete writer;
}

void phopt_dump_verilog(CDB_ATOM_NODE* atom, unsigned levels, const char* suffix) {
  PHOPT_VERILOG writer(atom, levels, -1);
  writer.write_verilog(suffix, "dbg", nullptr);
}
