/*
 * Groups the split port cells of a module by memory, then builds one $mem_v2 cell from each group
 * that has a read port. A COLLECTOR wraps one port cell and reads its parameters and connections;
 * what it cannot read it throws under that cell's name and type. The geometry of a memory is
 * settled first, because address extension, write merging and the initial content depend on it.
 * Write ports are merged before the read ports are visited, since the read masks are laid out by
 * merged write port. Parameter strings run MSB first and connection arrays LSB first, so per-port
 * pieces are joined in opposite orders.
 */
#include "yosys_memory_collect.h"
#include "yosys_json_member.h"

#include <algorithm>
#include <map>

namespace {

using json = nlohmann::json;

// `cell` points into the module's JSON, which must stay alive and unchanged while the ports are in
// use. Read ports leave `order` at 0, as they are not sorted by it.
struct PORT_CELL {
  std::string name, type;
  const json* cell;
  long order = 0;  // write ports: port id (v2) or priority (v1)
};

class COLLECTOR {
 public:
  explicit COLLECTOR(const PORT_CELL& p) : m_p(p) {}

  [[noreturn]] void fail(const std::string& what) const { throw YOSYS_MEMORY_COLLECT_ERROR(m_p.name, m_p.type, what); }

  // The parameter as digits, MSB first. A JSON string is returned as it stands; an integer is
  // written out as 32 digits, so 5 gives 29 zeros and then 101. An optional parameter that is
  // absent gives an empty string.
  std::string bits(const char* name, bool required = true) const {
    const json& params = yosys_json_member(*m_p.cell, "parameters");
    if (!params.contains(name)) {
      if (required) fail(std::string("missing parameter ") + name);
      return "";
    }
    const json& v = params[name];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) {
      // nlohmann::json stores non-negative integers parsed from text as unsigned and negative ones
      // as signed, so each kind has its own test and is read as its own type.
      if (v.is_number_unsigned() ? v.get<unsigned long>() > 0x7fffffffUL : v.get<long>() < 0)
        fail(std::string("parameter ") + name + " is out of range");
      const long n = v.get<long>();
      std::string s;
      for (int i = 31; i >= 0; --i) s.push_back(((n >> i) & 1) ? '1' : '0');
      return s;
    }
    fail(std::string("parameter ") + name + " is not a bit string");
  }
  // Reads the digits as an unsigned number. `fallback` is returned only for an optional parameter
  // that is absent or empty; an x or z digit fails even there.
  long number(const char* name, long fallback = -1, bool required = true) const {
    const std::string s = bits(name, required);
    if (s.empty() && required) fail(std::string("parameter ") + name + " is empty");
    if (s.empty()) return fallback;
    long r = 0;
    for (char c : s) {
      if (c != '0' && c != '1') fail(std::string("parameter ") + name + " is not a number");
      r = (r << 1) | (c == '1');
      // Tested after each digit, so r stays bounded however long the string is. Leading zeros do
      // not count against the limit.
      if (r > (1L << 30)) fail(std::string("parameter ") + name + " is too large");
    }
    return r;
  }
  // Bit i (LSB first) of a parameter; `fallback` beyond its length.
  char bit(const char* name, long i, char fallback = '0') const {
    // The string is MSB first, so bit 0 is its last character: in "100" bit 2 is 1, bit 0 is 0 and
    // bit 5 gives `fallback`.
    const std::string s = bits(name, false);
    return i < static_cast<long>(s.size()) ? s[s.size() - 1 - i] : fallback;
  }
  // A negative `width` accepts a connection of any length. Otherwise the length must match
  // exactly, which lets callers index the result up to `width` without another check.
  json conn(const char* name, long width) const {
    const json& conns = yosys_json_member(*m_p.cell, "connections");
    if (!conns.contains(name) || !conns[name].is_array()) fail(std::string("missing connection ") + name);
    const json& a = conns[name];
    if (width >= 0 && static_cast<long>(a.size()) != width)
      fail(std::string("width mismatch on ") + name + ": " + std::to_string(a.size()) + " bits connected, " +
           std::to_string(width) + " expected");
    return a;
  }
  // An address extended with zeros (or cut) to `abits`.
  json address(long own_abits, long abits) const {
    // Ports of one memory may have different address widths, but the joined cell has a single
    // ABITS, so each port must fill a slice of that length. With own_abits 2 and abits 4, bits [5,
    // 6] become [5, 6, "0", "0"].
    json a = conn("ADDR", own_abits);
    json r = json::array();
    for (long i = 0; i < abits; ++i) r.push_back(i < static_cast<long>(a.size()) ? a[i] : json("0"));
    return r;
  }

 private:
  // Held by reference: the PORT_CELL must outlive its collector.
  const PORT_CELL& m_p;
};

void append(json& to, const json& from) {
  for (const json& b : from) to.push_back(b);
}

// A parameter string, MSB first, from per-port pieces given port 0 first.
std::string join_params(const std::vector<std::string>& pieces) {
  // Walking backwards puts port 0 at the right, low end: "01" for port 0 and "10" for port 1 give
  // "1001".
  std::string s;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) s += *it;
  return s;
}

std::string binary32(long v) {
  std::string s;
  for (int i = 31; i >= 0; --i) s.push_back(((v >> i) & 1) ? '1' : '0');
  return s;
}

}  // namespace

std::vector<YOSYS_COLLECTED_MEMORY> yosys_collect_memories(const json& module, std::set<std::string>* consumed) {
  struct PORTS {
    std::vector<PORT_CELL> rd, wr, init;
  };
  // Keyed by the exact MEMID text; the map's ordering is what yields the results in MEMID order.
  std::map<std::string, PORTS> by_memid;
  const json& cells = yosys_json_member(module, "cells");
  for (auto it = cells.begin(); it != cells.end(); ++it) {
    const std::string type = it.value().value("type", "");
    const bool rd = type == "$memrd" || type == "$memrd_v2", wr = type == "$memwr" || type == "$memwr_v2",
               init = type == "$meminit" || type == "$meminit_v2";
    if (!rd && !wr && !init) continue;
    PORT_CELL p{it.key(), type, &it.value()};
    COLLECTOR c(p);
    const std::string memid = c.bits("MEMID");
    // PORTID is required for v2 because the read ports' masks are indexed by it. A v1 PRIORITY may
    // be absent and then counts as 0.
    if (wr) p.order = type == "$memwr_v2" ? c.number("PORTID") : c.number("PRIORITY", 0, false);
    if (init) p.order = c.number("PRIORITY", 0, false);
    (rd ? by_memid[memid].rd : wr ? by_memid[memid].wr : by_memid[memid].init).push_back(p);
    // Recorded before the memory is built, so the ports of a memory that is dropped below for
    // having no reader are consumed too.
    consumed->insert(it.key());
  }
  const json& memories = yosys_json_member(module, "memories");
  std::vector<YOSYS_COLLECTED_MEMORY> out;
  for (auto& [memid, ports] : by_memid) {
    auto by_order = [](const PORT_CELL& a, const PORT_CELL& b) { return a.order != b.order ? a.order < b.order : a.name < b.name; };
    // Equal orders are settled by cell name. Read ports need no sort: they were pushed in the key
    // order of the cells object.
    std::stable_sort(ports.wr.begin(), ports.wr.end(), by_order);
    std::stable_sort(ports.init.begin(), ports.init.end(), by_order);
    // Geometry: the memory's own entry, else the widest port.
    const PORT_CELL& first = !ports.rd.empty() ? ports.rd[0] : !ports.wr.empty() ? ports.wr[0] : ports.init[0];
    // The memories object may list the name without its leading backslash. The MEMID as given is
    // tried first, then this shortened form.
    const std::string key = memid.size() > 1 && memid[0] == '\\' ? memid.substr(1) : memid;
    const json* info = memories.contains(memid) ? &memories[memid] : memories.contains(key) ? &memories[key] : nullptr;
    long abits = 1;
    // Initial-content ports are left out: their constant addresses become positions in INIT, not
    // an address connection.
    for (const auto* list : {&ports.rd, &ports.wr})
      for (const PORT_CELL& p : *list) abits = std::max(abits, COLLECTOR(p).number("ABITS"));
    const long width = info != nullptr && info->contains("width") ? (*info)["width"].get<long>()
                                                                  : COLLECTOR(first).number("WIDTH");
    // Without an entry the size is all that the address can reach, so abits 4 gives 16 words.
    // Capping the exponent at 24 keeps the shift in range.
    const long size = info != nullptr && info->contains("size") ? (*info)["size"].get<long>() : (1L << std::min(abits, 24L));
    const long offset = info != nullptr && info->contains("start_offset") ? (*info)["start_offset"].get<long>() : 0;
    if (width < 1 || width > (1L << 20) || size < 1 || size > (1L << 24))
      COLLECTOR(first).fail("memory geometry out of range");
    if (ports.rd.empty()) continue;  // nothing reads it: it cannot be observed

    json p = json::object(), c = json::object();
    p["MEMID"] = memid;
    p["SIZE"] = binary32(size);
    p["OFFSET"] = binary32(offset);
    p["ABITS"] = binary32(abits);
    p["WIDTH"] = binary32(width);
    p["RD_PORTS"] = binary32(static_cast<long>(ports.rd.size()));
    // Write ports. Ports on one address and clock whose enables never overlap (the byte lanes of
    // one write) become one port.
    struct WRITE {
      json addr, data, en, clk;
      char clk_en, clk_pol;
    };
    std::vector<WRITE> writes;
    std::map<long, size_t> wr_index;  // port id -> merged port
    // Only the constant "0" counts as disabled; a net, or an "x", might enable the bit.
    auto is_zero = [](const json& b) { return b.is_string() && b == "0"; };
    for (const PORT_CELL& port : ports.wr) {
      const COLLECTOR w(port);
      if (w.number("WIDTH") != width) w.fail("write port width differs from the memory's");
      WRITE n{w.address(w.number("ABITS"), abits), w.conn("DATA", width), w.conn("EN", width), w.conn("CLK", 1),
              w.bit("CLK_ENABLE", 0), w.bit("CLK_POLARITY", 0)};
      size_t at = writes.size();
      // `at` equal to writes.size() means no partner yet; the first earlier port that fits ends
      // the search.
      for (size_t i = 0; i < writes.size() && at == writes.size(); ++i) {
        const WRITE& o = writes[i];
        if (o.addr != n.addr || o.clk != n.clk || o.clk_en != n.clk_en || o.clk_pol != n.clk_pol) continue;
        bool disjoint = true;
        // Two ports may merge when in every bit position at least one enable is constant 0. With
        // width 4, enables [7, 7, "0", "0"] and ["0", "0", 8, 8] merge into [7, 7, 8, 8].
        for (long b = 0; b < width && disjoint; ++b) disjoint = is_zero(o.en[b]) || is_zero(n.en[b]);
        if (disjoint) at = i;
      }
      if (at == writes.size()) {
        writes.push_back(n);
      } else {
        // Only bits that n can write are copied. At those positions the earlier port's enable is
        // constant 0, so nothing it writes is lost, and n's unused data bits do not overwrite its
        // lanes.
        for (long b = 0; b < width; ++b)
          if (!is_zero(n.en[b])) {
            writes[at].en[b] = n.en[b];
            writes[at].data[b] = n.data[b];
          }
      }
      // Several port ids can lead to one merged port; the read masks below are translated from ids
      // through this map.
      wr_index[port.order] = at;
    }
    json wr_addr = json::array(), wr_data = json::array(), wr_en = json::array(), wr_clk = json::array();
    std::vector<std::string> wr_clk_en, wr_clk_pol, wr_wide;
    // Merged port i takes slice i of each array, for example WR_DATA bits i * width to (i + 1) *
    // width - 1. The masks below count on the same order.
    for (const WRITE& w : writes) {
      append(wr_addr, w.addr);
      append(wr_data, w.data);
      append(wr_en, w.en);
      append(wr_clk, w.clk);
      wr_clk_en.push_back(std::string(1, w.clk_en));
      wr_clk_pol.push_back(std::string(1, w.clk_pol));
      wr_wide.push_back("0");
    }
    // Read ports.
    json rd_addr = json::array(), rd_data = json::array(), rd_en = json::array(), rd_clk = json::array(),
         rd_arst = json::array(), rd_srst = json::array();
    std::vector<std::string> rd_clk_en, rd_clk_pol, rd_trans, rd_coll, rd_wide, rd_ce, rd_arst_v, rd_srst_v, rd_init_v;
    const size_t nwr = writes.size();
    for (const PORT_CELL& port : ports.rd) {
      const COLLECTOR r(port);
      const bool v2 = port.type == "$memrd_v2";
      if (r.number("WIDTH") != width) r.fail("read port width differs from the memory's");
      append(rd_addr, r.address(r.number("ABITS"), abits));
      append(rd_data, r.conn("DATA", width));
      const json en = r.conn("EN", 1);
      // An enable left x (an asynchronous v1 port) reads always.
      rd_en.push_back(en[0].is_string() && en[0] == "x" ? json("1") : en[0]);
      append(rd_clk, r.conn("CLK", 1));
      // v1 ports have no reset connections, so their resets are tied to 0 and the reset and
      // initial values further down are all x.
      rd_arst.push_back(v2 ? r.conn("ARST", 1)[0] : json("0"));
      rd_srst.push_back(v2 ? r.conn("SRST", 1)[0] : json("0"));
      rd_clk_en.push_back(std::string(1, r.bit("CLK_ENABLE", 0)));
      rd_clk_pol.push_back(std::string(1, r.bit("CLK_POLARITY", 0)));
      rd_ce.push_back(std::string(1, v2 ? r.bit("CE_OVER_SRST", 0) : '0'));
      rd_wide.push_back("0");
      // Transparency and collision masks over the write ports, by port id.
      std::string trans(nwr, '0'), coll(nwr, '0');
      // Merged port i sits at nwr - 1 - i, MSB first, and its bit is set when any id merged into
      // it has its bit set. With two merged ports and id 3 leading to port 0, mask bit 3 gives
      // "01". The single v1 TRANSPARENT flag applies to every write port.
      for (const auto& [id, i] : wr_index) {
        const char t = v2 ? r.bit("TRANSPARENCY_MASK", id) : r.bit("TRANSPARENT", 0);
        if (t == '1') trans[nwr - 1 - i] = '1';
        if (v2 && r.bit("COLLISION_X_MASK", id) == '1') coll[nwr - 1 - i] = '1';
      }
      rd_trans.push_back(trans);
      rd_coll.push_back(coll);
      const std::string none(width, 'x');
      rd_arst_v.push_back(v2 ? r.bits("ARST_VALUE") : none);
      rd_srst_v.push_back(v2 ? r.bits("SRST_VALUE") : none);
      rd_init_v.push_back(v2 ? r.bits("INIT_VALUE") : none);
    }
    // Initial content, lowest priority first so that later ones win.
    std::string init(static_cast<size_t>(size * width), 'x');  // MSB first: bit k at init[size*width-1-k]
    for (const PORT_CELL& port : ports.init) {
      const COLLECTOR m(port);
      const long words = m.number("WORDS", 1, false);
      if (words < 0 || words > size) m.fail("more initial words than the memory holds");
      const json addr = m.conn("ADDR", -1), data = m.conn("DATA", words * width);
      long a = 0;
      for (size_t i = 0; i < addr.size() && i < 31; ++i) {
        if (!addr[i].is_string() || (addr[i] != "0" && addr[i] != "1")) m.fail("initial content at a non-constant address");
        if (addr[i] == "1") a |= 1L << i;
      }
      // A v1 cell has no EN; the empty array then lets every bit through.
      const json en = port.type == "$meminit_v2" ? m.conn("EN", width) : json::array();
      for (long w = 0; w < words; ++w) {
        // `offset` is the address of word 0: with offset 4, address 6 fills word 2. Words that
        // fall outside the memory are skipped, not reported.
        const long word = a + w - offset;
        if (word < 0 || word >= size) continue;
        for (long b = 0; b < width; ++b) {
          if (!en.empty() && en[b] != "1") continue;
          const json& v = data[w * width + b];
          const long k = word * width + b;
          // A bit that is not a string is a net rather than a constant and is kept as x. With size
          // 4 and width 8, bit 2 of word 1 has k = 10 and lands at index 21.
          init[static_cast<size_t>(size * width - 1 - k)] = v.is_string() ? v.get<std::string>()[0] : 'x';
        }
      }
    }
    p["INIT"] = init;
    p["WR_PORTS"] = binary32(static_cast<long>(writes.size()));
    p["RD_CLK_ENABLE"] = join_params(rd_clk_en);
    p["RD_CLK_POLARITY"] = join_params(rd_clk_pol);
    p["RD_TRANSPARENCY_MASK"] = join_params(rd_trans);
    p["RD_COLLISION_X_MASK"] = join_params(rd_coll);
    p["RD_WIDE_CONTINUATION"] = join_params(rd_wide);
    p["RD_CE_OVER_SRST"] = join_params(rd_ce);
    p["RD_ARST_VALUE"] = join_params(rd_arst_v);
    p["RD_SRST_VALUE"] = join_params(rd_srst_v);
    p["RD_INIT_VALUE"] = join_params(rd_init_v);
    // Without write ports the joined strings would be empty, so a single 0 stands in.
    p["WR_CLK_ENABLE"] = wr_clk_en.empty() ? "0" : join_params(wr_clk_en);
    p["WR_CLK_POLARITY"] = wr_clk_pol.empty() ? "0" : join_params(wr_clk_pol);
    p["WR_WIDE_CONTINUATION"] = wr_wide.empty() ? "0" : join_params(wr_wide);
    p["WR_PRIORITY_MASK"] = std::string(std::max<size_t>(1, nwr * nwr), '0');
    c["RD_ADDR"] = rd_addr;
    c["RD_DATA"] = rd_data;
    c["RD_EN"] = rd_en;
    c["RD_CLK"] = rd_clk;
    c["RD_ARST"] = rd_arst;
    c["RD_SRST"] = rd_srst;
    c["WR_ADDR"] = wr_addr;
    c["WR_DATA"] = wr_data;
    c["WR_EN"] = wr_en;
    c["WR_CLK"] = wr_clk;
    json cell = {{"type", "$mem_v2"}, {"parameters", p}, {"connections", c}};
    // Attributes come from the memory's own entry; those of the port cells are not carried over.
    if (info != nullptr && info->contains("attributes")) cell["attributes"] = (*info)["attributes"];
    out.push_back(YOSYS_COLLECTED_MEMORY{memid, cell});
  }
  return out;
}
