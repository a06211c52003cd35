// Behavioural model of the LUT-RAM component orvdpram, for simulation and equivalence checking of
// netlists that memory inference writes. It behaves as the cycle evaluator's model: a write takes
// place on the rising inclock when inclocken and wren are 1 (WRCONTROL_REG "INCLOCK", the only
// write control the conversion makes); the read address is registered on inclock or outclock
// (RDADDRESS_REG "INCLOCK" / "OUTCLOCK", each with its clock enable) or not at all; the read itself
// is asynchronous, and OUTDATA_REG "INCLOCK" / "OUTCLOCK" registers the word read before the edge.
// aclr clears the output register (OUTDATA_ACLR "ON") and the read-address register
// (RDADDRESS_ACLR "ON") while it is 1. Content starts at 0, then (in simulation) takes the words of
// the MIF file LPM_FILE names; registers start at 0.
// Unconnected inputs must be tied to their idle value (clock enables 1, all else 0).
module orvdpram #(
  parameter WIDTH = 1,
  parameter WIDTHAD = 1,
  parameter NUMWORDS = 1 << WIDTHAD,
  parameter RDADDRESS_REG = "INCLOCK",
  parameter RDADDRESS_ACLR = "OFF",
  parameter OUTDATA_REG = "UNREGISTERED",
  parameter OUTDATA_ACLR = "OFF",
  // Accepted and not modelled: they do not change the behaviour at the ports.
  parameter MAXIMUM_DEPTH = 0,
  parameter WRADDRESS_REG = "INCLOCK",
  parameter WRADDRESS_ACLR = "OFF",
  parameter WRCONTROL_REG = "INCLOCK",
  parameter WRCONTROL_ACLR = "OFF",
  parameter RDCONTROL_REG = "UNREGISTERED",
  parameter RDCONTROL_ACLR = "OFF",
  parameter INDATA_REG = "INCLOCK",
  parameter INDATA_ACLR = "OFF",
  parameter LPM_FILE = "UNUSED",
  parameter RAM_BLOCK_TYPE = "AUTO",
  parameter ENABLE_FORCE_TO_ZERO = "FALSE"
) (
  input wire [WIDTH-1:0] data,
  input wire [WIDTHAD-1:0] rdaddress,
  input wire [WIDTHAD-1:0] wraddress,
  input wire wren, inclock, inclocken, outclock, outclocken, aclr,
  output wire [WIDTH-1:0] q
);
  localparam RD_CLOCK = RDADDRESS_REG == "INCLOCK" ? 0 : RDADDRESS_REG == "OUTCLOCK" ? 1 : -1;
  localparam OUT_CLOCK = OUTDATA_REG == "INCLOCK" ? 0 : OUTDATA_REG == "OUTCLOCK" ? 1 : -1;
  localparam RD_CLR = RDADDRESS_ACLR == "ON";
  localparam OUT_CLR = OUTDATA_ACLR == "ON";

  reg [WIDTH-1:0] mem [0:NUMWORDS-1];
  reg [WIDTHAD-1:0] rd_reg;
  reg [WIDTH-1:0] outreg;
  integer w;
  localparam MIF_WIDTH = WIDTH;
  localparam MIF_DEPTH = NUMWORDS;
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
  reg [NUMWORDS*WIDTH-1:0] init_bits;
`endif
  initial begin
    for (w = 0; w < NUMWORDS; w = w + 1) mem[w] = 0;
`ifndef SYNTHESIS
    if (LPM_FILE != "UNUSED" && LPM_FILE != "") begin
      mif_load(LPM_FILE, init_bits);
      for (w = 0; w < NUMWORDS; w = w + 1) mem[w] = init_bits[w*WIDTH+:WIDTH];
    end
`endif
    rd_reg = 0;
    outreg = 0;
  end

  wire [WIDTHAD-1:0] rd = RD_CLOCK >= 0 ? rd_reg : rdaddress;
  wire [WIDTH-1:0] word = mem[rd];
  always @(posedge inclock) if (inclocken && wren) mem[wraddress] <= data;

  wire rd_clock = RD_CLOCK == 1 ? outclock : inclock;
  wire rd_enable = RD_CLOCK == 1 ? outclocken : inclocken;
  wire rd_clear = RD_CLR && RD_CLOCK >= 0 && aclr;
  always @(posedge rd_clock or posedge rd_clear)
    if (rd_clear) rd_reg <= 0;
    else if (RD_CLOCK >= 0 && rd_enable) rd_reg <= rdaddress;

  wire out_clock = OUT_CLOCK == 1 ? outclock : inclock;
  wire out_enable = OUT_CLOCK == 1 ? outclocken : inclocken;
  wire out_clear = OUT_CLR && aclr;
  always @(posedge out_clock or posedge out_clear)
    if (out_clear) outreg <= 0;
    else if (OUT_CLOCK >= 0 && out_enable) outreg <= word;

  assign q = OUT_CLOCK >= 0 ? outreg : word;
endmodule
