// Behavioural model of the synchronous RAM component orvsyncram, for simulation and equivalence
// checking of netlists that memory inference writes. It behaves as the cycle evaluator's model:
// port A's inputs are taken on the rising clock0 (when clocken0 is 1), port B's on the clock
// ADDRESS_REG_B names; a port that reads loads its output latch at that edge (kept while rden is 0);
// OUTDATA_REG_x adds an output register on the clock it names, loaded with the latch as it was
// before the edge; OUTDATA_ACLR_x holds the output at 0 while its aclr is 1 and clears the register
// (or the latch) at the next edge (the evaluator clears it at once; no conversion makes clears
// yet). A port B with its own clock1 (dual-port or bidirectional dual-port) reads, and writes, on
// that clock; against port A it reads the array as it stands (at coinciding edges the old data).
// In synthesis (the bounded proofs step every register at once) a bidirectional port B shares
// clock0's step. A read of
// bits written at the same edge gives old data, new data or X as the read-during-write mode of that
// port pair says. The memory is one bit array of NUMWORDS_A x WIDTH_A bits that port B reads in its
// own width. Content starts at 0, or unknown with power_up_uninitialized "TRUE", then takes the words
// of the MIF file INIT_FILE names (in simulation; port A's geometry); outputs start at 0.
// Unconnected inputs must be tied to their idle value (enables 1, all else 0).
module orvsyncram #(
  parameter OPERATION_MODE = "SINGLE_PORT",
  parameter WIDTH_A = 1,
  parameter WIDTHAD_A = 1,
  parameter NUMWORDS_A = 1 << WIDTHAD_A,
  parameter WIDTH_B = WIDTH_A,
  parameter WIDTHAD_B = WIDTHAD_A,
  parameter NUMWORDS_B = 1 << WIDTHAD_B,
  parameter WIDTH_BYTEENA_A = 1,
  parameter WIDTH_BYTEENA_B = 1,
  parameter BYTE_SIZE = 8,
  parameter OUTDATA_REG_A = "UNREGISTERED",
  parameter OUTDATA_REG_B = "UNREGISTERED",
  parameter OUTDATA_ACLR_A = "NONE",
  parameter OUTDATA_ACLR_B = "NONE",
  parameter ADDRESS_REG_B = "CLOCK1",
  parameter INDATA_REG_B = "CLOCK1",
  parameter WRCONTROL_WRADDRESS_REG_B = "CLOCK1",
  parameter BYTEENA_REG_B = "CLOCK1",
  parameter READ_DURING_WRITE_MODE_PORT_A = "NEW_DATA_NO_NBE_READ",
  parameter READ_DURING_WRITE_MODE_PORT_B = "NEW_DATA_NO_NBE_READ",
  parameter READ_DURING_WRITE_MODE_MIXED_PORTS = "DONT_CARE",
  parameter power_up_uninitialized = "FALSE",
  // Accepted and not modelled: they do not change the behaviour at the ports.
  parameter MAXIMUM_DEPTH = 0,
  parameter ADDRESS_ACLR_A = "NONE",
  parameter ADDRESS_ACLR_B = "NONE",
  parameter INDATA_ACLR_A = "NONE",
  parameter WRCONTROL_ACLR_A = "NONE",
  parameter RDCONTROL_REG_B = "CLOCK0",
  parameter RAM_BLOCK_TYPE = "AUTO",
  parameter ENABLE_FORCE_TO_ZERO = "FALSE",
  parameter INIT_FILE = "UNUSED",
  parameter INIT_FILE_LAYOUT = "PORT_A",
  parameter WIDTHAD2_A = WIDTHAD_A,
  parameter WIDTHAD2_B = WIDTHAD_B
) (
  input wire clock0, clock1, clocken0, clocken1,
  input wire wren_a, wren_b, rden_a, rden_b,
  input wire [WIDTH_A-1:0] data_a,
  input wire [WIDTH_B-1:0] data_b,
  input wire [WIDTHAD_A-1:0] address_a,
  input wire [WIDTHAD_B-1:0] address_b,
  // Second addresses of quad-port blocks: not modelled.
  input wire [WIDTHAD2_A-1:0] address2_a,
  input wire [WIDTHAD2_B-1:0] address2_b,
  input wire [WIDTH_BYTEENA_A-1:0] byteena_a,
  input wire [WIDTH_BYTEENA_B-1:0] byteena_b,
  input wire aclr0, aclr1, addressstall_a, addressstall_b,
  output wire [WIDTH_A-1:0] q_a,
  output wire [WIDTH_B-1:0] q_b
);
  localparam TOTAL = NUMWORDS_A * WIDTH_A;
  localparam ROM = OPERATION_MODE == "ROM";
  localparam SP = OPERATION_MODE == "SINGLE_PORT";
  localparam DP = OPERATION_MODE == "DUAL_PORT";
  localparam BIDIR = OPERATION_MODE == "BIDIR_DUAL_PORT";
  localparam A_WRITES = SP || BIDIR || DP;
  localparam A_READS = ROM || SP || BIDIR;
  localparam B_ACTIVE = DP || BIDIR;
  localparam B_WRITES = BIDIR;
  localparam B_READS = DP || BIDIR;
  localparam B_ON_CLOCK1 = ADDRESS_REG_B == "CLOCK1";
  localparam A_OUT = OUTDATA_REG_A == "CLOCK0" ? 0 : OUTDATA_REG_A == "CLOCK1" ? 1 : -1;
  localparam B_OUT = OUTDATA_REG_B == "CLOCK0" ? 0 : OUTDATA_REG_B == "CLOCK1" ? 1 : -1;
  localparam A_CLR = OUTDATA_ACLR_A == "CLEAR0" ? 0 : OUTDATA_ACLR_A == "CLEAR1" ? 1 : -1;
  localparam B_CLR = OUTDATA_ACLR_B == "CLEAR0" ? 0 : OUTDATA_ACLR_B == "CLEAR1" ? 1 : -1;
  localparam UNINIT = power_up_uninitialized == "TRUE" || power_up_uninitialized == "true";
  // Initial content, in port A's geometry, from the MIF file INIT_FILE names.
  localparam HAS_INIT = INIT_FILE != "UNUSED" && INIT_FILE != "";
  localparam MIF_WIDTH = WIDTH_A;
  localparam MIF_DEPTH = NUMWORDS_A;
  // Reads the MIF file in the form this system writes ("<address> : <bits>;" content lines,
  // unsigned-decimal addresses, binary words); words it does not list read 0.
`ifndef SYNTHESIS
  task mif_load(input [8*256:1] file, output [MIF_DEPTH*MIF_WIDTH-1:0] bits);
    integer fd, fields, word;
    reg [MIF_WIDTH-1:0] value;
    reg [8*(MIF_WIDTH+64):1] line;
    begin
      bits = 0;
      fd = $fopen(file, "r");
      if (fd == 0) begin
        $display("cannot open the initial-content file %0s", file);
        $finish;
      end
      while (!$feof(fd)) begin
        line = 0;
        fields = $fgets(line, fd);
        // Only content lines start with a number.
        if (fields > 0 && $sscanf(line, "%d : %b;", word, value) == 2 && word >= 0 && word < MIF_DEPTH)
          bits[word*MIF_WIDTH+:MIF_WIDTH] = value;
      end
      $fclose(fd);
    end
  endtask
  reg [TOTAL-1:0] init_bits;
`endif

  // Registers of the clock0 process (suffix 0) and of the clock1 process (suffix 1).
  reg [WIDTH_A-1:0] latch_a, outreg_a0, outreg_a1;
  reg [WIDTH_B-1:0] latch_b0, latch_b1, outreg_b0, outreg_b1;
  integer i;
  // A bit read while it is written: as the read-during-write mode says.
  function rdw_bit(input [8*24:1] mode, input old_bit, input new_bit);
    rdw_bit = mode == "DONT_CARE" ? 1'bx : mode == "OLD_DATA" ? old_bit : new_bit;
  endfunction
  initial begin
    latch_a = 0;
    outreg_a0 = 0;
    outreg_a1 = 0;
    latch_b0 = 0;
    latch_b1 = 0;
    outreg_b0 = 0;
    outreg_b1 = 0;
  end
  // Port B takes its inputs on clock1, in its own process, when ADDRESS_REG_B is "CLOCK1".
`ifdef SYNTHESIS
  localparam B_SEPARATE = DP && B_ON_CLOCK1;
`else
  localparam B_SEPARATE = B_ACTIVE && B_ON_CLOCK1;
`endif
  wire [WIDTH_B-1:0] latch_b = B_SEPARATE ? latch_b1 : latch_b0;
  wire [WIDTH_A-1:0] outreg_a = A_OUT == 1 ? outreg_a1 : outreg_a0;
  wire [WIDTH_B-1:0] outreg_b = B_OUT == 1 ? outreg_b1 : outreg_b0;

  wire clear_a = A_CLR == 0 ? aclr0 : A_CLR == 1 ? aclr1 : 1'b0;
  wire clear_b = B_CLR == 0 ? aclr0 : B_CLR == 1 ? aclr1 : 1'b0;

  reg [WIDTH_A-1:0] mask_a;
  reg [WIDTH_B-1:0] mask_b;
  always @* begin
    for (i = 0; i < WIDTH_A; i = i + 1)
      mask_a[i] = WIDTH_BYTEENA_A > 1 ? byteena_a[(i / BYTE_SIZE) < WIDTH_BYTEENA_A ? i / BYTE_SIZE : WIDTH_BYTEENA_A - 1]
                                      : byteena_a[0];
    for (i = 0; i < WIDTH_B; i = i + 1)
      mask_b[i] = WIDTH_BYTEENA_B > 1 ? byteena_b[(i / BYTE_SIZE) < WIDTH_BYTEENA_B ? i / BYTE_SIZE : WIDTH_BYTEENA_B - 1]
                                      : byteena_b[0];
  end

  // What the next clock0 edge does: the addresses each port takes (a stalled address keeps the
  // previous one), which ports write, and what each reading port reads (r_a, r_b, computed per
  // array kind below). Port B acts on clock0 unless it has its own clock.
  localparam B_HERE = B_ACTIVE && !B_SEPARATE;
  reg [WIDTHAD_A-1:0] addr_a;
  reg [WIDTHAD_B-1:0] addr_b, addr_b1;
  initial begin
    addr_a = 0;
    addr_b = 0;
    addr_b1 = 0;
  end
  wire [WIDTHAD_A-1:0] na = addressstall_a ? addr_a : address_a;
  wire [WIDTHAD_B-1:0] nb = (B_HERE && !addressstall_b) ? address_b : addr_b;
  wire [WIDTHAD_B-1:0] nb1 = addressstall_b ? addr_b1 : address_b;
  wire we_a = A_WRITES && wren_a;
  wire we_b = B_HERE && B_WRITES && wren_b;
  wire we_b1 = B_SEPARATE && B_WRITES && wren_b;
  reg [WIDTH_A-1:0] r_a;
  reg [WIDTH_B-1:0] r_b, r_b1;

  // Ports of one width use a word array (what synthesis tools map best); ports of different widths
  // share one bit array.
  generate
    if (WIDTH_A == WIDTH_B) begin : words
      reg [WIDTH_A-1:0] mem [0:NUMWORDS_A-1];
      integer w;
      initial begin
        if (!UNINIT) for (w = 0; w < NUMWORDS_A; w = w + 1) mem[w] = 0;
`ifndef SYNTHESIS
        if (HAS_INIT) begin
          mif_load(INIT_FILE, init_bits);
          for (w = 0; w < NUMWORDS_A; w = w + 1) mem[w] = init_bits[w*WIDTH_A+:WIDTH_A];
        end
`endif
      end
      always @* begin
        for (i = 0; i < WIDTH_A; i = i + 1) begin
          r_a[i] = mem[na][i];
          if (we_a && mask_a[i]) r_a[i] = rdw_bit(READ_DURING_WRITE_MODE_PORT_A, r_a[i], data_a[i]);
          else if (we_a && READ_DURING_WRITE_MODE_PORT_A == "NEW_DATA_NO_NBE_READ") r_a[i] = 1'bx;
          if (we_b && mask_b[i] && nb == na) r_a[i] = rdw_bit(READ_DURING_WRITE_MODE_MIXED_PORTS, r_a[i], data_b[i]);
          r_b[i] = mem[nb][i];
          if (we_b && mask_b[i]) r_b[i] = rdw_bit(READ_DURING_WRITE_MODE_PORT_B, r_b[i], data_b[i]);
          else if (we_b && READ_DURING_WRITE_MODE_PORT_B == "NEW_DATA_NO_NBE_READ") r_b[i] = 1'bx;
          if (we_a && mask_a[i] && na == nb) r_b[i] = rdw_bit(READ_DURING_WRITE_MODE_MIXED_PORTS, r_b[i], data_a[i]);
        end
        for (i = 0; i < WIDTH_B; i = i + 1) begin
          r_b1[i] = mem[nb1][i];
          if (we_b1 && mask_b[i]) r_b1[i] = rdw_bit(READ_DURING_WRITE_MODE_PORT_B, r_b1[i], data_b[i]);
          else if (we_b1 && READ_DURING_WRITE_MODE_PORT_B == "NEW_DATA_NO_NBE_READ") r_b1[i] = 1'bx;
        end
      end
      always @(posedge clock0) if (clocken0)
        for (i = 0; i < WIDTH_A; i = i + 1) begin
          if (we_a && mask_a[i]) mem[na][i] <= data_a[i];
          if (we_b && mask_b[i]) mem[nb][i] <= data_b[i];
        end
      if (B_SEPARATE && B_WRITES) begin : port_b_writes
        always @(posedge clock1) if (clocken1)
          for (i = 0; i < WIDTH_B; i = i + 1)
            if (we_b1 && mask_b[i]) mem[nb1][i] <= data_b[i];
      end
    end else begin : bits
      reg [TOTAL-1:0] mem, fresh, t_a, t_b;
      initial begin
        if (!UNINIT) mem = 0;
`ifndef SYNTHESIS
        if (HAS_INIT) mif_load(INIT_FILE, mem);
`endif
      end
      always @* begin
        fresh = mem;
        t_a = 0;
        t_b = 0;
        for (i = 0; i < WIDTH_A; i = i + 1)
          if (we_a && mask_a[i]) begin
            t_a[na * WIDTH_A + i] = 1'b1;
            fresh[na * WIDTH_A + i] = data_a[i];
          end
        for (i = 0; i < WIDTH_B; i = i + 1)
          if (we_b && mask_b[i]) begin
            t_b[nb * WIDTH_B + i] = 1'b1;
            fresh[nb * WIDTH_B + i] = data_b[i];
          end
        for (i = 0; i < WIDTH_A; i = i + 1) begin
          r_a[i] = mem[na * WIDTH_A + i];
          if (t_a[na * WIDTH_A + i]) r_a[i] = rdw_bit(READ_DURING_WRITE_MODE_PORT_A, r_a[i], fresh[na * WIDTH_A + i]);
          else if (we_a && READ_DURING_WRITE_MODE_PORT_A == "NEW_DATA_NO_NBE_READ") r_a[i] = 1'bx;
          if (t_b[na * WIDTH_A + i])
            r_a[i] = rdw_bit(READ_DURING_WRITE_MODE_MIXED_PORTS, r_a[i], fresh[na * WIDTH_A + i]);
        end
        for (i = 0; i < WIDTH_B; i = i + 1) begin
          r_b[i] = mem[nb * WIDTH_B + i];
          if (t_b[nb * WIDTH_B + i]) r_b[i] = rdw_bit(READ_DURING_WRITE_MODE_PORT_B, r_b[i], fresh[nb * WIDTH_B + i]);
          else if (we_b && READ_DURING_WRITE_MODE_PORT_B == "NEW_DATA_NO_NBE_READ") r_b[i] = 1'bx;
          if (t_a[nb * WIDTH_B + i])
            r_b[i] = rdw_bit(READ_DURING_WRITE_MODE_MIXED_PORTS, r_b[i], fresh[nb * WIDTH_B + i]);
          r_b1[i] = mem[nb1 * WIDTH_B + i];
          if (we_b1 && mask_b[i]) r_b1[i] = rdw_bit(READ_DURING_WRITE_MODE_PORT_B, r_b1[i], data_b[i]);
          else if (we_b1 && READ_DURING_WRITE_MODE_PORT_B == "NEW_DATA_NO_NBE_READ") r_b1[i] = 1'bx;
        end
      end
      // With port B on its own clock each process writes only the bits its port writes, so that
      // writes at coinciding edges both land.
      if (B_SEPARATE && B_WRITES) begin : per_bit
        always @(posedge clock0) if (clocken0)
          for (i = 0; i < TOTAL; i = i + 1)
            if (t_a[i]) mem[i] <= fresh[i];
        always @(posedge clock1) if (clocken1)
          for (i = 0; i < WIDTH_B; i = i + 1)
            if (we_b1 && mask_b[i]) mem[nb1 * WIDTH_B + i] <= data_b[i];
      end else begin : whole
        always @(posedge clock0) if (clocken0) mem <= fresh;
      end
    end
  endgenerate

  // Addresses, latches and output registers. A clear holds the output at 0 at once and clears the
  // latch or register at the next edge.
  always @(posedge clock0) if (clocken0) begin
    addr_a <= na;
    if (B_HERE) addr_b <= nb;
    if (A_READS && rden_a) latch_a <= clear_a ? {WIDTH_A{1'b0}} : r_a;
    if (B_HERE && B_READS && rden_b) latch_b0 <= clear_b ? {WIDTH_B{1'b0}} : r_b;
    if (A_OUT == 0) outreg_a0 <= clear_a ? {WIDTH_A{1'b0}} : latch_a;
    if (B_OUT == 0) outreg_b0 <= clear_b ? {WIDTH_B{1'b0}} : latch_b;
  end
  always @(posedge clock1) if (clocken1) begin
    if (B_SEPARATE) begin
      addr_b1 <= nb1;
      if (rden_b) latch_b1 <= clear_b ? {WIDTH_B{1'b0}} : r_b1;
    end
    if (A_OUT == 1) outreg_a1 <= clear_a ? {WIDTH_A{1'b0}} : latch_a;
    if (B_OUT == 1) outreg_b1 <= clear_b ? {WIDTH_B{1'b0}} : latch_b;
  end
  assign q_a = clear_a ? {WIDTH_A{1'b0}} : (A_OUT >= 0 ? outreg_a : latch_a);
  assign q_b = clear_b ? {WIDTH_B{1'b0}} : (B_OUT >= 0 ? outreg_b : latch_b);
endmodule
