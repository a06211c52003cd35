// A 16-word by 8-bit RAM: one write port, one registered read port on the same clock, and an
// output register that holds its value unless the read is enabled.
module small_dual_port_ram (
  input  wire       clk,
  input  wire       we,
  input  wire       re,
  input  wire [3:0] waddr,
  input  wire [3:0] raddr,
  input  wire [7:0] wdata,
  output reg  [7:0] rdata
);
  reg [7:0] words [0:15];

  always @(posedge clk) begin
    if (we)
      words[waddr] <= wdata;
    if (re)
      rdata <= words[raddr];
  end
endmodule
