// A 16-word by 4-bit ROM read on the clock, with one more register on its data: ROM inference puts
// it into a memory block in ROM mode with its content as the initial content.
module small_rom (
  input  wire       clk,
  input  wire [3:0] address,
  output reg  [3:0] data
);
  reg [3:0] rom [0:15];
  reg [3:0] word;
  integer i;
  initial for (i = 0; i < 16; i = i + 1) rom[i] = (i * 7 + 3) % 16;
  always @(posedge clk) begin
    word <= rom[address];
    data <= word;
  end
endmodule
