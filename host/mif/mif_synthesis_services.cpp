/*
 * Connects synthesis to the MIF reader. A RAM's initial content is resolved against the project
 * directory, read with an exact geometry and copied for the wanted word range, first into a
 * std::vector<bool> and from there into the host's bit vector. When that fails, the last function
 * posts the error, after a warning if the file can be read by itself.
 */
#include "mif_synthesis_services.h"

#include <cstdint>

#include "cdb_sgate_node.h"
#include "fio_file_system.h"
#include "ktl_bool_vector_sys.h"
#include "mif_file.h"
#include "mif_project_files.h"
#include "cdb_sgate_ram.h"
#include "msg_format.h"
#include "msg_post.h"

std::string sutil_get_mif_directory_path(CDB_SGATE_HIERARCHY*) {
  std::string dir = mif_get_directory_path();
  FIO_FILE_SYSTEM::mkdir(dir.c_str());
  return dir;
}

std::string sutil_get_rtl_mif_file_name(const std::string& source_component_name, int count, int netlist_id) {
  return mif_make_file_name(source_component_name, count, netlist_id);
}

bool mif_set_ram_content(std::vector<bool>& content, const std::string& mif_name, unsigned first_word,
                         unsigned last_word, unsigned depth, unsigned width, std::string* error) {
  // Since last_word stays below depth, the inclusive loop below cannot wrap around. A depth of 0
  // fails for any range.
  if (first_word > last_word || last_word >= depth) {
    if (error) *error = mif_name + ": words " + std::to_string(first_word) + " to " + std::to_string(last_word) +
                        " are not inside a depth of " + std::to_string(depth);
    return false;
  }
  MIF_CONTENT c;
  if (!MIF_FILE::read(mif_resolve_path(mif_name), depth, width, c, error)) return false;
  std::vector<bool> bits(static_cast<size_t>(depth) * width, false);
  for (unsigned w = first_word; w <= last_word; ++w)
    for (unsigned b = 0; b < width; ++b) bits[static_cast<size_t>(b) * depth + w] = c.get(w, b);
  content = std::move(bits);
  return true;
}

bool cdb_set_ram_content(KTL_BOOL_VECTOR* content, const char* mif_name, unsigned first_word, unsigned last_word,
                         unsigned depth, unsigned width, HDB_NAMESPACE*, const char*) {
  if (content == nullptr || mif_name == nullptr || *mif_name == '\0') return false;
  // Multiplied in 64 bits, because the bit vector is sized and indexed with 32-bit numbers.
  const uint64_t bits = static_cast<uint64_t>(depth) * width;
  if (bits > UINT32_MAX) return false;
  std::vector<bool> read;
  if (!mif_set_ram_content(read, mif_name, first_word, last_word, depth, width)) return false;
  // Reached only after a successful read, so a failure leaves content alone. The loop below sets
  // just the 1 bits and relies on all others being false by then.
  content->resize(0, false);
  content->resize(static_cast<uint32_t>(bits), false);
  for (uint32_t i = 0; i < read.size(); ++i)
    if (read[i]) content->set(i, true);
  return true;
}

void opt_issue_missing_mif_error(CDB_SGATE_NODE* gate, const char* mif_name, CMP_FACADE*, CDB_SGATE_HIERARCHY*) {
  MSG_E e;
  const std::string path = gate != nullptr ? gate->get_string_hpath() : "";
  // A file that reads but is shaped unlike the RAM is not laid over it: a warning names both shapes.
  MIF_CONTENT c;
  const bool ram = gate != nullptr && (gate->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM ||
                                       gate->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM);
  // Read without an expected geometry, so any well-formed file passes, whatever its shape. The
  // error further down is posted in either case.
  if (ram && mif_name != nullptr && *mif_name != '\0' && MIF_FILE::read(mif_resolve_path(mif_name), c)) {
    // The cast relies on the gate type tested for ram.
    const auto* r = static_cast<const CDB_SGATE_RAM_BASE*>(gate);
    const CDB_SGATE_RAM_SIZES& s = r->get_sizes();
    const std::string text = msg_format(
        "Memory initialization file \"%s\" holds %u words of %u bits; RAM \"%s\" has %d words of %d bits (read as "
        "%d words of %d bits)",
        mif_name, c.get_depth(), c.get_width(), path.c_str(), r->get_actual_write_depth(), s.write_data_width_a,
        r->get_actual_read_depth(), s.read_data_width_a);
    MSG_W w;
    // The finished text goes in as an argument, so a '%' in a file or gate name is not taken as a
    // placeholder.
    w.fill_args("%1!s!", text.c_str());
    w.post();
  }
  e.fill_args("Cannot read memory initialization file \"%1!s!\" for RAM \"%2!s!\"", mif_name ? mif_name : "",
              path.c_str());
  e.set_id(MIF_MISSING_FILE_MSG_ID);
  // Name and location may each be null; the error is then posted without a location.
  if (gate != nullptr && gate->get_instance_name() != nullptr)
    if (const MSG_LOCATION_SCHEMA* loc = gate->get_instance_name()->get_location())
      e.set_location(loc, loc->get_file(), "", gate->get_name());
  e.post();
}
