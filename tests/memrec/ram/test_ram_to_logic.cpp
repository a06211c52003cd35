// RAM gates left after inference become registers or latches, write decoders and read
// multiplexers: generated gates are compared with their conversion by the host's simulator under
// random writes and reads; real designs refused for inference go through yosys and are simulated
// against their source with iverilog. The size limits and the refusals come before any gate.
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "basex_elaborate_info.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "hdb_sgate_option.h"
#include "host_record.h"
#include "host_test.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "ram_inference_flow.h"
#include "ram_sim_testbench.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "sgate_verilog_writer.h"
#include "sim_from_sgate.h"
#include "test_support.h"
#include "yosys_json_reader.h"

namespace {

enum KIND { SYNC_SP, SYNC_TDP, ASYNC_SP, ASYNC_TDP };

struct LOGIC_CASE {
  const char* name;
  KIND kind;
  int address_bits;
  int width;
  int byte_enables;       // port A
  bool registered_read;   // synchronous gates: the gate holds its read register
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw;  // port A reading its own write
  // The gate takes its initial content from init.mif, which write_mif() has to create before the
  // gate is used.
  bool mif;
};

// GoogleTest calls this to print a parameter, so a failure shows the name of the case and not the
// bytes of the struct.
void PrintTo(const LOGIC_CASE& c, std::ostream* os) { *os << c.name; }

bool is_tdp(const LOGIC_CASE& c) { return c.kind == SYNC_TDP || c.kind == ASYNC_TDP; }
bool is_async(const LOGIC_CASE& c) { return c.kind == ASYNC_SP || c.kind == ASYNC_TDP; }

// The words of the initial content: word w holds w * 5 + 3.
void write_mif(const LOGIC_CASE& c) {
  std::string text = "WIDTH=" + std::to_string(c.width) + ";\nDEPTH=" + std::to_string(1 << c.address_bits) +
                     ";\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n";
  // Only the low width bits of a word's value are written, highest bit first. Word 3 has the value
  // 18, or 10010 in binary, so a width of 4 gives the line "3 : 0010;".
  for (int w = 0; w < (1 << c.address_bits); ++w) {
    text += std::to_string(w) + " : ";
    for (int b = c.width - 1; b >= 0; --b) text += (((w * 5 + 3) >> b) & 1) ? '1' : '0';
    text += ";\n";
  }
  // The file name is relative, so the caller must have set up its temporary directory first.
  test_support::write_file("init.mif", text + "END;\n");
}

// One RAM gate of the case with every input on a pin and every output on a pin.
void build(CDB_SGATE_NETLIST* netlist, const LOGIC_CASE& c) {
  SGATE_TEST_BUILDER b(netlist);
  const int aw = c.address_bits, w = c.width;
  // Port B's widths are set only for a true dual-port gate; otherwise they keep the defaults of
  // the struct.
  CDB_SGATE_RAM_SIZES s;
  s.read_address_width_a = s.write_address_width_a = aw;
  s.read_data_width_a = s.write_data_width_a = w;
  s.byte_enable_width_a = c.byte_enables;
  if (is_tdp(c)) {
    s.read_address_width_b = s.write_address_width_b = aw;
    s.read_data_width_b = s.write_data_width_b = w;
  }
  // Both branches are cast to the common base class, because the conditional operator cannot
  // combine two unrelated pointer types by itself.
  CDB_SGATE_RAM_BASE* ram = is_async(c) ? static_cast<CDB_SGATE_RAM_BASE*>(new CDB_SGATE_ASYNCHRONOUS_RAM("mem", s))
                                        : static_cast<CDB_SGATE_RAM_BASE*>(new CDB_SGATE_SYNCHRONOUS_RAM("mem", s));
  b.add(ram);
  ram->set_instance_name(b.name("mem"));
  if (is_tdp(c)) ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
  if (c.mif) ram->set_mif_file("init.mif");
  // Entry 0 is port A reading its own write and varies by case; the other three entries are old
  // data in all cases.
  ram->set_rdw_behavior(0, c.rdw);
  ram->set_rdw_behavior(1, CDB_RAM_RDW_OLD_DATA);
  ram->set_rdw_behavior(2, CDB_RAM_RDW_OLD_DATA);
  ram->set_rdw_behavior(3, CDB_RAM_RDW_OLD_DATA);
  // An asynchronous gate gets no clock pin; its clock inputs, if it has them, are tied to 0.
  const SGATE_SIG clk = is_async(c) ? SGATE_SIG::gnd() : b.input("clk");
  // Connects an input only if this gate has it. The list of ports can therefore be the same for
  // both gate classes, though not each of them has all the clock, enable or clear inputs.
  auto in = [&](DB_INPUT_PORT_TYPE t, int i, const SGATE_SIG& sig) {
    if (CDB_SGATE_ITERM* it = ram->get_iterm_by_type(t, i)) sgate_connect(it, sig);
  };
  // Builds the pins and connections of one port. The suffix keeps the names apart, as with "din"
  // and "din_b", and must match in both netlists of a comparison, which pairs them by their ports.
  auto port = [&](const char* suffix, DB_INPUT_PORT_TYPE data, DB_INPUT_PORT_TYPE we, DB_INPUT_PORT_TYPE be,
                  DB_INPUT_PORT_TYPE waddr, DB_INPUT_PORT_TYPE raddr, DB_INPUT_PORT_TYPE wclk, DB_INPUT_PORT_TYPE rclk,
                  DB_INPUT_PORT_TYPE rce, DB_INPUT_PORT_TYPE rclr, DB_INPUT_PORT_TYPE wclr, DB_OUTPUT_PORT_TYPE out,
                  int byte_enables) {
    const std::string p(suffix);
    std::vector<SGATE_SIG> d = b.input_bus("din" + p, w), wa = b.input_bus("waddr" + p, aw);
    // With a count of 0 no byte-enable pin is made and the loop over them below does nothing.
    std::vector<SGATE_SIG> ra = b.input_bus("raddr" + p, aw), bes = b.input_bus("be" + p, byte_enables);
    for (int i = 0; i < w; ++i) in(data, i, d[i]);
    for (int i = 0; i < aw; ++i) in(waddr, i, wa[i]);
    for (int i = 0; i < aw; ++i) in(raddr, i, ra[i]);
    for (int i = 0; i < byte_enables; ++i) in(be, i, bes[i]);
    in(we, 0, b.input("we" + p));
    in(wclk, 0, clk);
    in(wclr, 0, SGATE_SIG::gnd());
    // Without a registered read the read clock is tied to 0 and its enable to 1, so no rce pin
    // appears and the read is combinational.
    in(rclk, 0, c.registered_read ? clk : SGATE_SIG::gnd());
    in(rce, 0, c.registered_read ? b.input("rce" + p) : SGATE_SIG::vcc());
    in(rclr, 0, SGATE_SIG::gnd());
    std::vector<SGATE_SIG> q;
    // The outputs are collected in bit order, so bit i of dout is bit i of the RAM word.
    for (int i = 0; i < w; ++i) q.push_back(ram->get_oterm_by_type(out, i));
    b.output_bus("dout" + p, q);
  };
  port("", DB_IN_DATAIN, DB_IN_WE_A, DB_IN_BYTEENA_A, DB_IN_WADDR_A, DB_IN_RADDR_A, DB_IN_WCLK_A, DB_IN_RCLK_A,
       DB_IN_RCE_A, DB_IN_RCLR_A, DB_IN_WCLR_A, DB_OUT_DATAOUT, c.byte_enables);
  // Port B is added without byte enables, so only port A exercises them.
  if (is_tdp(c))
    port("_b", DB_IN_DATAIN_B, DB_IN_WE_B, DB_IN_BYTEENA_B, DB_IN_WADDR_B, DB_IN_RADDR_B, DB_IN_WCLK_B, DB_IN_RCLK_B,
         DB_IN_RCE_B, DB_IN_RCLR_B, DB_IN_WCLR_B, DB_OUT_DATAOUT_B, 0);
}

using CONTEXT = RAM_INFERENCE_FLOW;

int count(const CDB_SGATE_NETLIST& netlist, CDB_SGATE_TYPE type) {
  int n = 0;
  for (CDB_SGATE_NODE_ITERATOR it = netlist.get_node_iterator(); it; ++it) n += (*it)->get_sgate_type() == type;
  return n;
}

// Counts all nodes of the netlist, pins included. Equal counts before and after a refused
// conversion show that no gate was added.
int count_nodes(const CDB_SGATE_NETLIST& netlist) {
  int n = 0;
  for (CDB_SGATE_NODE_ITERATOR it = netlist.get_node_iterator(); it; ++it) ++n;
  return n;
}

// Returns the ids in the order of posting. Tests compare the whole vector, so a missing,
// additional or swapped message fails.
std::vector<unsigned> message_ids() {
  std::vector<unsigned> ids;
  for (const auto& m : host_record::messages()) ids.push_back(m.id);
  return ids;
}

class RamToLogic : public ::testing::TestWithParam<LOGIC_CASE> {};

TEST_P(RamToLogic, ConvertedGateSimulatesEqualToTheRamUnderRandomWritesAndReads) {
  const LOGIC_CASE& c = GetParam();
  // Must come before write_mif(), so that init.mif is created in the temporary directory and found
  // there by both netlists.
  test_support::SCOPED_TEMP_DIR dir;
  if (c.mif) write_mif(c);
  // The design is built twice, as the conversion changes its netlist and the comparison needs the
  // RAM gate as the reference.
  CDB_SGATE_NETLIST original, converted;
  build(&original, c);
  build(&converted, c);
  CONTEXT ctx;
  ASSERT_TRUE(ctx.convert(&converted));
  EXPECT_EQ(message_ids(), std::vector<unsigned>{});
  converted.sweep(false);
  EXPECT_EQ(count(converted, CDB_SGATE_SYNCHRONOUS_RAM_ENUM) + count(converted, CDB_SGATE_ASYNCHRONOUS_RAM_ENUM), 0);
  const int cells = 1 << c.address_bits;
  // One storage element for each bit, plus the read register of each port. With 3 address bits and
  // width 4 a registered single port has 8 * 4 + 4 = 36 registers; the true dual-port case with 2
  // address bits and width 3 has 4 * 3 + 3 * 2 = 18. Asynchronous gates become latches and have no
  // read register.
  EXPECT_EQ(count(converted, is_async(c) ? CDB_SGATE_LATCH_ENUM : CDB_SGATE_DFF_ENUM),
            cells * c.width + (c.registered_read ? c.width * (is_tdp(c) ? 2 : 1) : 0));
  const SIM_COMPARE_RESULT result = sim_compare_netlists(original, converted, 3000, 11);
  // The pins have to match before the outputs can be compared, so a mismatch ends the test here
  // with its own message.
  ASSERT_TRUE(result.ports_match) << result.error;
  EXPECT_TRUE(result.equal()) << "first difference at cycle " << result.first_cycle() << " on "
                              << result.first_output();
  // Confirms that the comparison ran for all the cycles and did not end early with equal outputs.
  EXPECT_EQ(result.cycles_run, 3000);
}

// The names become part of the test names, so they must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Gates, RamToLogic,
    ::testing::Values(
        LOGIC_CASE{"SinglePortCombinationalRead", SYNC_SP, 3, 4, 0, false, CDB_RAM_RDW_OLD_DATA, false},
        LOGIC_CASE{"SinglePortOldDataWithContent", SYNC_SP, 3, 4, 0, true, CDB_RAM_RDW_OLD_DATA, true},
        LOGIC_CASE{"SinglePortNewDataWithContent", SYNC_SP, 3, 4, 0, true, CDB_RAM_RDW_NEW_DATA, true},
        LOGIC_CASE{"SinglePortTwoByteEnables", SYNC_SP, 3, 4, 2, true, CDB_RAM_RDW_OLD_DATA, false},
        LOGIC_CASE{"SinglePortOneByteEnable", SYNC_SP, 2, 3, 1, false, CDB_RAM_RDW_OLD_DATA, true},
        LOGIC_CASE{"TrueDualPortCombinationalRead", SYNC_TDP, 2, 3, 0, false, CDB_RAM_RDW_OLD_DATA, false},
        LOGIC_CASE{"TrueDualPortRegisteredWithContent", SYNC_TDP, 2, 3, 0, true, CDB_RAM_RDW_OLD_DATA, true},
        LOGIC_CASE{"AsynchronousSinglePort", ASYNC_SP, 3, 2, 0, false, CDB_RAM_RDW_OLD_DATA, false},
        LOGIC_CASE{"AsynchronousTrueDualPort", ASYNC_TDP, 2, 2, 0, false, CDB_RAM_RDW_OLD_DATA, false}),
    [](const ::testing::TestParamInfo<LOGIC_CASE>& info) { return std::string(info.param.name); });

// The limits: option 575, 1.5 times the device's registers, the warning above 65535 bits; a gate
// that cannot be built is refused with its error before any gate is made.
TEST(RamToLogicLimits, RegisterLimitsStopTheConversionBeforeAnyGate) {
  struct LIMIT_CASE {
    int option_575;     // 0: not set
    int device_regs;    // 0: no count
    bool ignore_device;
    bool converted;
    // The exact messages expected: a refusal posts one error, and a permitted conversion posts
    // nothing.
    std::vector<unsigned> ids;
  };
  // Each row converts the same RAM of 256 words of 4 bits, which needs 1024 registers. The limits
  // of 1000 and 900 are below that and refuse it, while 1050 lets it through.
  const LIMIT_CASE cases[] = {
      {1000, 0, false, false, {276003}},   // 1024 bits over the option
      {-1, 0, false, true, {}},            // negative: the default limit
      {0, 600, false, false, {276003}},    // 1.5 x 600 = 900 registers
      {0, 600, true, true, {}},            // the device limit ignored
      {0, 700, false, true, {}},           // 1050 registers
  };
  for (const LIMIT_CASE& lc : cases) {
    // Drops the options, device counts and messages of the previous row, which would otherwise
    // decide this one.
    host_test::reset();
    CDB_SGATE_NETLIST netlist;
    // Option 575 is stored under an instance name, so the hierarchy must carry the same name for
    // the conversion to find it.
    HDB_INSTANCE_NAME* top = SGATE_TEST_BUILDER(&netlist).name("top");
    netlist.get_hierarchy()->set_instance_name(top);
    build(&netlist, LOGIC_CASE{"", SYNC_SP, 8, 4, 0, false, CDB_RAM_RDW_OLD_DATA, false});
    CONTEXT ctx;
    if (lc.option_575 != 0) hdb_set_option(top, 575, lc.option_575);
    if (lc.device_regs != 0) {
      ctx.facade.device().resources[DEV_ELEMENT_FFS] = lc.device_regs;
      ctx.facade.device().resources[DEV_ELEMENT_LARGE_RAM_BLOCKS] = 4;
    }
    // Taken right before the conversion, after the pins of the design have been built, so that
    // only the conversion can change it.
    const int before = count_nodes(netlist);
    EXPECT_EQ(ctx.convert(&netlist, lc.ignore_device), lc.converted) << lc.option_575 << " " << lc.device_regs;
    EXPECT_EQ(message_ids(), lc.ids) << lc.option_575 << " " << lc.device_regs;
    if (!lc.converted) {
      EXPECT_EQ(count_nodes(netlist), before);
    }
  }
}

TEST(RamToLogicLimits, WarningAbove65535BitsAndInconsistentTrueDualPortRefusedBeforeAnyGate) {
  // With 16 words the first width gives 65536 bits, one above the warning limit, and the second
  // 65520 bits, below it. Both are refused for the clocks, so only the warning distinguishes them.
  for (int width : {4096, 4095}) {
    host_test::reset();
    CDB_SGATE_NETLIST netlist;
    build(&netlist, LOGIC_CASE{"", SYNC_TDP, 4, width, 0, false, CDB_RAM_RDW_OLD_DATA, false});
    // Port B writes on a clock of its own: registers cannot hold both ports' writes.
    CDB_SGATE_RAM_BASE* ram = nullptr;
    for (CDB_SGATE_NODE_ITERATOR it = netlist.get_node_iterator(); it; ++it)
      if ((*it)->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) ram = static_cast<CDB_SGATE_RAM_BASE*>(*it);
    ASSERT_NE(ram, nullptr);
    // build() put both ports on clk; this moves port B's write clock to a new pin. The pin is
    // added before the nodes are counted.
    sgate_connect(ram->get_iterm_by_type(DB_IN_WCLK_B, 0), SGATE_TEST_BUILDER(&netlist).input("clk_b"));
    const int before = count_nodes(netlist);
    CONTEXT ctx;
    EXPECT_FALSE(ctx.convert(&netlist));
    // The order matters: the size warning is posted first, and the refusal follows it.
    const std::vector<unsigned> expected =
        width == 4096 ? std::vector<unsigned>{276002, 276001} : std::vector<unsigned>{276001};
    EXPECT_EQ(message_ids(), expected) << width;
    EXPECT_EQ(count_nodes(netlist), before);
    // Guards the call of back() below, which is not allowed on an empty list.
    ASSERT_FALSE(host_record::messages().empty());
    EXPECT_NE(host_record::messages().back().text.find("Cannot synthesize dual-port RAM logic \"mem\""),
              std::string::npos)
        << host_record::messages().back().text;
  }
  host_test::reset();
  cfg_set_value("opt_skip_device_size_tests", "on");
  CDB_SGATE_NETLIST netlist;
  build(&netlist, LOGIC_CASE{"", SYNC_SP, 4, 4096, 0, false, CDB_RAM_RDW_OLD_DATA, false});
  CDB_SGATE_NETLIST* n = &netlist;
  HDB_INSTANCE_NAME* top = SGATE_TEST_BUILDER(n).name("top");
  n->get_hierarchy()->set_instance_name(top);
  // A limit of 10 registers for 65536 bits would refuse the conversion if it were applied.
  hdb_set_option(top, 575, 10);
  CONTEXT ctx;
  // Without the size tests even option 575 does not apply.
  EXPECT_TRUE(ctx.convert(n));
  // The RAM has 16 * 4096 = 65536 bits, so the missing warning shows that this check is skipped as
  // well.
  EXPECT_EQ(message_ids(), std::vector<unsigned>{});
}

TEST(RamToLogicLimits, InitializedAsynchronousRamIsRefusedAndStays) {
  test_support::SCOPED_TEMP_DIR dir;
  // Apart from the initial content this is the kind of gate that the AsynchronousSinglePort case
  // converts, so the content is the reason for the refusal.
  const LOGIC_CASE c{"", ASYNC_SP, 2, 2, 0, false, CDB_RAM_RDW_OLD_DATA, true};
  write_mif(c);
  CDB_SGATE_NETLIST netlist;
  build(&netlist, c);
  const int before = count_nodes(netlist);
  CONTEXT ctx;
  EXPECT_FALSE(ctx.convert(&netlist));
  EXPECT_EQ(message_ids(), std::vector<unsigned>{276000});
  EXPECT_EQ(count_nodes(netlist), before);
}

// ---- real designs refused for inference, through yosys ----

struct DESIGN_CASE {
  const char* name;
  // Either the Verilog text itself or a path that starts with "ram/"; the test tells them apart by
  // this prefix.
  const char* verilog;
  int family;              // 99: a family without memory blocks
  int min_ram_depth;       // 0: the family's
  unsigned uninferred_id;  // the uninferred-RAM message the refusal posts (0: none)
};

void PrintTo(const DESIGN_CASE& c, std::ostream* os) { *os << c.name; }

// Both assignments are nonblocking, so a read of the address being written returns the old word.
// The ramstyle attribute asks for logic and makes the inference refuse the RAM.
const char* kSinglePort = R"(module top(input clk, input we, input [3:0] addr, input [3:0] din, output reg [3:0] dout);
  (* ramstyle = "logic" *) reg [3:0] mem [0:15];
  always @(posedge clk) begin
    if (we) mem[addr] <= din;
    dout <= mem[addr];
  end
endmodule
)";

// The initial word i is i XOR 9, so word 0 holds 9 and word 15 holds 6. The read is combinational,
// so these values are visible before anything is written.
const char* kInitialised = R"(module top(input clk, input we, input [3:0] waddr, input [3:0] raddr, input [3:0] din,
           output [3:0] dout);
  reg [3:0] mem [0:15];
  integer i;
  initial for (i = 0; i < 16; i = i + 1) mem[i] = i ^ 9;
  always @(posedge clk) if (we) mem[waddr] <= din;
  assign dout = mem[raddr];
endmodule
)";

// Each enable bit writes one half of the word: be = 01 changes bits 3 to 0 and must leave bits 7
// to 4 as they were.
const char* kByteLanes = R"(module top(input clk, input [1:0] be, input [2:0] addr, input [7:0] din, output reg [7:0] dout);
  reg [7:0] mem [0:7];
  always @(posedge clk) begin
    if (be[0]) mem[addr][3:0] <= din[3:0];
    if (be[1]) mem[addr][7:4] <= din[7:4];
    dout <= mem[addr];
  end
endmodule
)";

// Both ports write on the same clock, so one set of registers can take the writes of both. With
// separate write clocks the conversion would be refused, as the limit tests show.
const char* kTrueDualPort = R"(module top(input clk, input wea, input web, input [2:0] addra, input [2:0] addrb,
           input [1:0] dina, input [1:0] dinb, output reg [1:0] douta, output reg [1:0] doutb);
  reg [1:0] mem [0:7];
  always @(posedge clk) begin
    if (wea) mem[addra] <= dina;
    douta <= mem[addra];
  end
  always @(posedge clk) begin
    if (web) mem[addrb] <= dinb;
    doutb <= mem[addrb];
  end
endmodule
)";

class RamToLogicDesigns : public ::testing::TestWithParam<DESIGN_CASE> {};

TEST_P(RamToLogicDesigns, RefusedRamBecomesLogicThatSimulatesEqualToTheSource) {
  // Checked before anything else, so a machine without these tools reports a skipped test and not
  // a failure.
  if (!test_support::tool_available("yosys") || !test_support::tool_available("iverilog"))
    GTEST_SKIP() << "yosys or iverilog is not installed";
  const DESIGN_CASE& c = GetParam();
  test_support::SCOPED_TEMP_DIR dir;
  // Inline Verilog, or a design of the project's fixtures ("ram/...").
  const std::string text = c.verilog;
  // rfind() with position 0 can only match at the start, so this is a test for the prefix and not
  // a search through the whole text.
  test_support::write_file("source.v", text.rfind("ram/", 0) == 0
                                           ? test_support::read_file(std::string(TEST_FIXTURE_DIR) + "/" + text)
                                           : text);
  // "memory -nomap" collects the memory into one cell without turning it into flip-flops, so a RAM
  // reaches the reader. The reference gold.v is written from the same processed design as the JSON
  // file.
  test_support::write_file("to_json.ys", "read_verilog source.v\nhierarchy -auto-top\nproc\nflatten\nopt\n"
                                         "memory -nomap\nopt_clean\nwrite_json design.json\nwrite_verilog -noattr gold.v\n");
  ASSERT_TRUE(test_support::run_quiet("yosys -q to_json.ys"));
  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read("design.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) << error;
  CDB_SGATE_NETLIST* netlist = design.netlist.get();
  // Makes sure that yosys kept the memory as a single RAM gate; otherwise the test would say
  // nothing about the conversion.
  ASSERT_EQ(count(*netlist, CDB_SGATE_SYNCHRONOUS_RAM_ENUM) + count(*netlist, CDB_SGATE_ASYNCHRONOUS_RAM_ENUM), 1);
  if (c.min_ram_depth != 0) {
    // The row is changed and stored before the flow is created for the family, so that the raised
    // minimum depth applies to this inference.
    RTL_FAMILY_CAPS caps = rtl_family_info_row(c.family);
    caps.min_ram_depth = c.min_ram_depth;
    rtl_family_info_set_row(c.family, caps);
  }
  RAM_INFERENCE_FLOW flow(c.family);
  // No RAM may be inferred, so that the gate is still there for convert().
  EXPECT_EQ(flow.infer(netlist, true), 0);
  if (c.uninferred_id != 0) {
    ASSERT_FALSE(host_record::messages().empty());
    // The reason for the refusal is a sub-message of the last message, so its id is checked there.
    ASSERT_EQ(host_record::messages().back().sub_messages.size(), 1u);
    EXPECT_EQ(host_record::messages().back().sub_messages[0].id, c.uninferred_id);
  }
  // The refusal may have posted messages already; the conversion itself must add none to them.
  const size_t posted = host_record::messages().size();
  ASSERT_TRUE(flow.convert(netlist));
  EXPECT_EQ(host_record::messages().size(), posted);
  netlist->sweep(false);
  EXPECT_EQ(count(*netlist, CDB_SGATE_SYNCHRONOUS_RAM_ENUM) + count(*netlist, CDB_SGATE_ASYNCHRONOUS_RAM_ENUM), 0);
  EXPECT_GT(count(*netlist, CDB_SGATE_DFF_ENUM), 0);
  SGATE_VERILOG_WRITE_OPTIONS options;
  // The source module and the converted one are simulated together, so they need different names.
  options.module_name = "gate_top";
  ASSERT_TRUE(sgate_verilog_write(*netlist, "gate.v", options, &error)) << error;
  std::string log;
  // The converted netlist and the reference are run side by side, and the result counts the output
  // bits that agree. Requiring at least 4000 of them keeps a run that compared little or nothing
  // from passing.
  const long checked = test_support::sim_agreeing_bits(
      design.top, "gate_top", test_support::sim_ports_of("design.json", design.top), 4000, "gold.v gate.v", &log);
  EXPECT_GE(checked, 4000) << log;
}

// The rows reach the refusal in different ways: by the ramstyle attribute, by a minimum depth
// raised to 64, and by a family without memory blocks, for which no uninferred-RAM message is
// checked.
INSTANTIATE_TEST_SUITE_P(
    Designs, RamToLogicDesigns,
    ::testing::Values(DESIGN_CASE{"RamstyleLogic", kSinglePort, 45, 0, 276006},
                      DESIGN_CASE{"TooSmallTransparentRead", "ram/lutram_transparent.v", 45, 64, 276004},
                      DESIGN_CASE{"NoMemoryBlocksWithContent", kInitialised, 99, 0, 0},
                      DESIGN_CASE{"NoMemoryBlocksByteLanes", kByteLanes, 99, 0, 0},
                      DESIGN_CASE{"NoMemoryBlocksTrueDualPort", kTrueDualPort, 99, 0, 0}),
    [](const ::testing::TestParamInfo<DESIGN_CASE>& info) { return std::string(info.param.name); });

}  // namespace
