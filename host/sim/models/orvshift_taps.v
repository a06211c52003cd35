// orvshift_taps: WIDTH shift registers of NUMBER_OF_TAPS x TAP_DISTANCE stages each. On a rising
// edge of clock with clken at 1 every stage takes its predecessor and stage 0 of bit i takes
// shiftin[i]; an unknown clken makes the stages that would change unknown. aclr at 1 clears all
// stages at once and holds them cleared. taps[i + k*WIDTH] is the last stage of tap k of bit i,
// that is stage (k+1)*TAP_DISTANCE - 1. The stages power up 0, or unknown with POWER_UP_STATE
// "DONT_CARE" or power_up_uninitialized "TRUE". Unconnected: clken 1, aclr 0, shiftin unknown.
// The same behaviour as the cycle evaluator's model of the component. Read with SYNTHESIS defined
// (as yosys does), a synthesisable form of the same for equivalence proofs.
`timescale 1ns / 1ps
module orvshift_taps #(
    parameter NUMBER_OF_TAPS = 1,
    parameter TAP_DISTANCE = 1,
    parameter WIDTH = 1,
    parameter POWER_UP_STATE = "CLEARED",
    parameter RAM_BLOCK_TYPE = "AUTO",
    parameter power_up_uninitialized = "FALSE"
) (
    input clock,
    input clken,
    input aclr,
    input [WIDTH-1:0] shiftin,
    output [NUMBER_OF_TAPS*WIDTH-1:0] taps
);
  localparam DEPTH = NUMBER_OF_TAPS * TAP_DISTANCE;
  localparam UNKNOWN_AT_POWER_UP = POWER_UP_STATE == "DONT_CARE" || POWER_UP_STATE == "dont_care" ||
                                   power_up_uninitialized == "TRUE" || power_up_uninitialized == "true";

`ifdef SYNTHESIS
  wire en = clken;
  wire clr = aclr;
`else
  // Unconnected (floating) control inputs take their inactive values.
  wire en = clken === 1'bz ? 1'b1 : clken;
  wire clr = aclr === 1'b1;
`endif

  // stages[i*DEPTH + j]: stage j of bit i.
  reg [WIDTH*DEPTH-1:0] stages;
`ifndef SYNTHESIS
  reg [WIDTH*DEPTH-1:0] next;
  integer i, j;
`endif

  initial stages = UNKNOWN_AT_POWER_UP ? {WIDTH*DEPTH{1'bx}} : {WIDTH*DEPTH{1'b0}};

`ifdef SYNTHESIS
  // For equivalence proofs: the same behaviour with known control values (an unknown enable is a
  // simulation matter only).
  wire [WIDTH*DEPTH-1:0] shifted;
  genvar si, sj;
  generate
    for (si = 0; si < WIDTH; si = si + 1) begin : shift_bit
      assign shifted[si*DEPTH] = shiftin[si];
      for (sj = 1; sj < DEPTH; sj = sj + 1) begin : shift_stage
        assign shifted[si*DEPTH+sj] = stages[si*DEPTH+sj-1];
      end
    end
  endgenerate
  always @(posedge clock or posedge clr)
    if (clr) stages <= {WIDTH*DEPTH{1'b0}};
    else if (en) stages <= shifted;
`else
  // The clear acts at once and holds; a clock edge while it is held changes nothing.
  always @(clr) if (clr) stages = {WIDTH*DEPTH{1'b0}};

  always @(posedge clock) begin
    if (!clr && en !== 1'b0) begin
      for (i = 0; i < WIDTH; i = i + 1) begin
        next[i*DEPTH] = shiftin[i] === 1'bz ? 1'bx : shiftin[i];
        for (j = 1; j < DEPTH; j = j + 1) next[i*DEPTH+j] = stages[i*DEPTH+j-1];
      end
      if (en !== 1'b1)
        for (i = 0; i < WIDTH * DEPTH; i = i + 1) if (next[i] !== stages[i]) next[i] = 1'bx;
      stages <= next;
    end
  end

`endif

  genvar gi, gk;
  generate
    for (gk = 0; gk < NUMBER_OF_TAPS; gk = gk + 1) begin : tap
      for (gi = 0; gi < WIDTH; gi = gi + 1) begin : stage_bit
        assign taps[gi + gk*WIDTH] = stages[gi*DEPTH + (gk+1)*TAP_DISTANCE - 1];
      end
    end
  endgenerate
endmodule
