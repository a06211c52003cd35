// Six simple dual-port RAMs read on the clock, each small enough for one medium memory block. On a
// device with fewer blocks than RAMs, the resource-aware selection keeps the best-filled ones in
// blocks, moves one into LUT memory and leaves the rest out of memory blocks.
module sdp #(parameter AW = 4, DW = 8) (
  input  wire          clk,
  input  wire          we,
  input  wire [AW-1:0] wa,
  input  wire [AW-1:0] ra,
  input  wire [DW-1:0] d,
  output reg  [DW-1:0] q
);
  reg [DW-1:0] mem [0:(1<<AW)-1];
  always @(posedge clk) begin
    if (we) mem[wa] <= d;
    q <= mem[ra];
  end
endmodule

module rams_over_full (
  input  wire        clk,
  input  wire [5:0]  we,
  input  wire [5:0]  wa,
  input  wire [5:0]  ra,
  input  wire [7:0]  d,
  output wire [29:0] q
);
  sdp #(5, 8) m0(clk, we[0], wa[4:0], ra[4:0], d[7:0], q[7:0]);
  sdp #(4, 8) m1(clk, we[1], wa[3:0], ra[3:0], d[7:0], q[15:8]);
  sdp #(5, 4) m2(clk, we[2], wa[4:0], ra[4:0], d[3:0], q[19:16]);
  sdp #(3, 4) m3(clk, we[3], wa[2:0], ra[2:0], d[3:0], q[23:20]);
  sdp #(4, 2) m4(clk, we[4], wa[3:0], ra[3:0], d[1:0], q[25:24]);
  sdp #(6, 4) m5(clk, we[5], wa[5:0], ra[5:0], d[3:0], q[29:26]);
endmodule
