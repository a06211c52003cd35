/*
 * Turns an atom netlist into BLIF text for a single model called top. One walk over the nodes
 * writes tables and latches into a body stream and collects the pin names, and the header built
 * from those names is put in front at the end. WRITER supplies the net names and adds inverters to
 * the same body as they are needed. A LUT-RAM column is unfolded into one latch per word, with
 * address decoders, a read table and an output latch. An atom that cannot be written ends the walk
 * with an empty string and, if the caller passed a place for it, an error text.
 */
#include "shiftreg_blif.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutram_mode.h"
#include "dev_device.h"
#include "test_support.h"

namespace {

class WRITER {
 public:
  explicit WRITER(std::ostringstream& out) : m_out(out) {}

  // The name is built from node id, port type and port index alone, so a reader and its driver
  // agree on it whichever is visited first. Input pins keep their own name to match the .inputs
  // list.
  std::string net(const CDB_ATOM_OTERM* o) {
    const CDB_ATOM_NODE* a = o->get_my_node();
    if (a->get_basic_type() == CDB_BASIC_INPUT_PIN) return a->get_name();
    if (a->is_lcell_comb()) return "$false";  // only constant-0 LUTs are written
    return "n" + std::to_string(a->get_id()) + "_" + std::to_string(o->get_port_type()) + "_" +
           std::to_string(o->get_port_index());
  }
  // The net an input sees, inversion and ties included.
  std::string ref(const CDB_ATOM_ITERM* t) {
    // An unconnected input is constant 0 even if its inversion flag is set, the same rule the
    // cycle evaluator follows.
    if (!t || !t->is_connected()) return "$false";
    const CDB_ATOM_OTERM* src = t->get_source();
    std::string n = src ? net(src) : "$true";
    if (!t->is_inverted()) return n;
    // Each inverted use gets an inverter of its own, with a number from the counter that fresh()
    // also draws on. The row "0 1" gives 1 exactly when the net is 0.
    const std::string inv = "inv" + std::to_string(m_fresh++);
    m_out << ".names " << n << " " << inv << "\n0 1\n";
    return inv;
  }
  std::string fresh(const std::string& stem) { return stem + std::to_string(m_fresh++); }
  // next = en ? d : q, with en "1" meaning always.
  void hold(const std::string& en, const std::string& d, const std::string& q, const std::string& next) {
    // "1" is a marker compared as text, not a net name; any other string, "$true" included, goes
    // into the full table below.
    if (en == "1") {
      m_out << ".names " << d << " " << next << "\n1 1\n";
      return;
    }
    // Inputs are en, d, q. "11-" passes a 1 from d while enabled, "0-1" keeps a stored 1 while
    // disabled, and every other combination gives 0.
    m_out << ".names " << en << " " << d << " " << q << " " << next << "\n11- 1\n0-1 1\n";
  }

 private:
  std::ostringstream& m_out;
  int m_fresh = 0;
};

}  // namespace

// A flip_bit of 0 or more inverts that bit in the starting contents of the first LUT-RAM column
// visited, so the text then differs from the netlist in one memory bit. A negative value leaves
// the contents as they are.
std::string sr_write_blif(CDB_ATOM_NETLIST* netlist, std::string* error, int flip_bit) {
  std::ostringstream body, head;
  WRITER w(body);
  std::vector<std::string> inputs, outputs;
  bool first_column = true;
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  const bool registered_write = device && device->get_family() == 45;
  for (CDB_ATOM_NODE* a : netlist->nodes()) {
    switch (a->get_basic_type()) {
      case CDB_BASIC_INPUT_PIN:
        inputs.push_back(a->get_name());
        break;
      case CDB_BASIC_OUTPUT_PIN:
        outputs.push_back(a->get_name());
        body << ".names " << w.ref(a->get_input_term_by_type(DB_DATAIN)) << " " << a->get_name() << "\n1 1\n";
        break;
      case CDB_BASIC_FF: {
        const CDB_ATOM_ITERM* e = a->get_input_term_by_type(DB_ENA);
        const std::string en = e && e->is_connected() ? w.ref(e) : "1";
        const std::string q = w.net(a->get_output_term_by_type(DB_REGOUT));
        const std::string next = w.fresh("next");
        w.hold(en, w.ref(a->get_input_term_by_type(DB_FF_DATA)), q, next);
        body << ".latch " << next << " " << q << " 0\n";
        break;
      }
      case CDB_BASIC_LCELL_COMB:
        // A constant-0 LUT produces no text, because net() already replaces its output by $false
        // wherever it is read.
        if (a->get_lutmask_value() != 0) {
          if (error) *error = a->get_name() + ": only constant-0 LUTs are written";
          return std::string();
        }
        break;
      case CDB_BASIC_LUTRAM: {
        if (!cdb_is_registered_lutram(a)) {
          if (error) *error = a->get_name() + ": only registered LUT-RAM columns are written";
          return std::string();
        }
        long long bits = 0;
        a->get_int_param(128, &bits);
        std::vector<bool> init;
        a->get_bits_param(CDB_ATOM_NODE::CDB_PARAM_CONTENT_BASE + 0, &init);
        const int n = static_cast<int>(bits);
        const unsigned words = 1u << n;
        // Gives exactly one starting bit per address: short contents are filled up with 0 and
        // longer ones are cut. With n = 5 there are 32 words.
        init.resize(words, false);
        if (first_column && flip_bit >= 0 && static_cast<unsigned>(flip_bit) < words) init[flip_bit] = !init[flip_bit];
        first_column = false;
        const CDB_ATOM_ITERM* e = a->get_input_term_by_type(DB_LUTRAM_ENA0);
        // Here the enable must be a real net, since it is used as a table input below; the "1"
        // marker of the flip-flop case would not do.
        const std::string en = e && e->is_connected() ? w.ref(e) : "$true";
        // ref() may write an inverter into body, so these names are fetched before any of the
        // column's own tables is begun.
        const std::string we = w.ref(a->get_input_term_by_type(DB_LUTRAM_WRITE_ENABLE));
        const std::string din = w.ref(a->get_input_term_by_type(DB_LUTRAM_DATA_IN));
        std::vector<std::string> wa, ra;
        for (int i = 0; i < n; ++i) {
          wa.push_back(w.ref(a->get_input_term_by_type(DB_LUTRAM_WADDR, static_cast<unsigned short>(i))));
          ra.push_back(w.ref(a->get_input_term_by_type(DB_LUTRAM_RADDR, static_cast<unsigned short>(i))));
        }
        const std::string stem = "m" + std::to_string(a->get_id()) + "_";
        std::string write_en = en, write_we = we;
        // The column enable is folded into pend, which is why write_en becomes constant true
        // afterwards. The address is latched at every clock and pend alone decides whether it is
        // used. The data input is not latched, so the word stored is the one present at the later
        // clock.
        if (registered_write) {
          // The write asked for now happens at the next clock: its request and address are latched.
          const std::string pend = stem + "pend", pend_next = w.fresh("next");
          body << ".names " << en << " " << we << " " << pend_next << "\n11 1\n";
          body << ".latch " << pend_next << " " << pend << " 0\n";
          for (int i = 0; i < n; ++i) {
            const std::string pa = stem + "pa" + std::to_string(i);
            body << ".latch " << wa[i] << " " << pa << " 0\n";
            wa[i] = pa;
          }
          write_en = "$true";
          write_we = pend;
        }
        // Each word gets a decoder for its address, a next-state table and a latch. Address bits
        // are written lowest first to match the order of wa: with n = 3, word 6 gives the row
        // "011".
        for (unsigned word = 0; word < words; ++word) {
          const std::string mem = stem + std::to_string(word);
          const std::string sel = w.fresh("wsel");
          body << ".names";
          for (const std::string& s : wa) body << " " << s;
          body << " " << sel << "\n";
          for (int i = 0; i < n; ++i) body << (((word >> i) & 1u) ? '1' : '0');
          body << " 1\n";
          const std::string next = w.fresh("next");
          // Inputs are enable, write enable, select, data and the old bit. The first row stores a
          // 1; the other three keep an old 1 when the enable, the write enable or the select is 0.
          // Writing a 0 matches no row, so the result is 0.
          body << ".names " << write_en << " " << write_we << " " << sel << " " << din << " " << mem << " " << next
               << "\n1111- 1\n0---1 1\n10--1 1\n110-1 1\n";
          body << ".latch " << next << " " << mem << " " << (init[word] ? 1 : 0) << "\n";
        }
        // The read table takes the address bits followed by all word latches, and each row tests
        // one address and its own word: with n = 2, word 2 gives "01--1-". It sees the latch
        // outputs, so a write at the same clock is not visible yet.
        const std::string rd = w.fresh("rd");
        body << ".names";
        for (const std::string& s : ra) body << " " << s;
        for (unsigned word = 0; word < words; ++word) body << " " << stem << word;
        body << " " << rd << "\n";
        for (unsigned word = 0; word < words; ++word) {
          for (int i = 0; i < n; ++i) body << (((word >> i) & 1u) ? '1' : '0');
          for (unsigned k = 0; k < words; ++k) body << (k == word ? '1' : '-');
          body << " 1\n";
        }
        const std::string q = w.net(a->get_output_term_by_type(DB_LUTRAM_OUT));
        const std::string next = w.fresh("next");
        // Uses en rather than write_en, because the output register still obeys the column enable
        // when writes are registered.
        w.hold(en, rd, q, next);
        body << ".latch " << next << " " << q << " 0\n";
        break;
      }
      default:
        if (error) *error = a->get_name() + ": atom kind not written";
        return std::string();
    }
  }
  head << ".model top\n.inputs";
  for (const std::string& i : inputs) head << " " << i;
  head << "\n.outputs";
  for (const std::string& o : outputs) head << " " << o;
  // A table without rows is constant 0, and a lone "1" row is constant 1; ref() and net() rely on
  // these two nets.
  head << "\n.names $false\n.names $true\n1\n";
  return head.str() + body.str() + ".end\n";
}

