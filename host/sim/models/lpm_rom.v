// Simulation model of the lpm_rom component, the behaviour of the cycle evaluator's model: the
// address is registered on the rising edge of inclock when LPM_ADDRESS_CONTROL is "REGISTERED", the
// data on the rising edge of outclock when LPM_OUTDATA is "REGISTERED"; registers power up 0. The
// content comes from LPM_FILE, a MIF file with "WIDTH=", "DEPTH=", unsigned-decimal addresses and
// binary data ("<address> : <bits>;" lines between "CONTENT BEGIN" and "END;"); words the file does
// not give read 0, and every word reads X without a file. Yosys cannot read the MIF text: read with
// SYNTHESIS defined, the content comes from "<LPM_FILE>.bin", the same words as $readmemb lines,
// address 0 first.
`timescale 1ns / 1ps
module lpm_rom #(
    parameter LPM_WIDTH = 1,
    parameter LPM_WIDTHAD = 1,
    parameter LPM_NUMWORDS = 1 << LPM_WIDTHAD,
    parameter LPM_ADDRESS_CONTROL = "REGISTERED",
    parameter LPM_OUTDATA = "REGISTERED",
    parameter LPM_FILE = ""
) (
    input wire [LPM_WIDTHAD-1:0] address,
    input wire inclock,
    input wire outclock,
    output wire [LPM_WIDTH-1:0] q
);
  reg [LPM_WIDTH-1:0] mem [0:LPM_NUMWORDS-1];
  reg [LPM_WIDTHAD-1:0] address_reg = 0;
  reg [LPM_WIDTH-1:0] q_reg = 0;

`ifdef SYNTHESIS
  initial if (LPM_FILE != "") $readmemb({LPM_FILE, ".bin"}, mem);
`else
  integer fd, i, word, fields, in_content;
  reg [LPM_WIDTH-1:0] bits;
  reg [8*(LPM_WIDTH+64):1] line;

  initial begin
    for (i = 0; i < LPM_NUMWORDS; i = i + 1) mem[i] = {LPM_WIDTH{1'bx}};
    if (LPM_FILE != "") begin
      for (i = 0; i < LPM_NUMWORDS; i = i + 1) mem[i] = {LPM_WIDTH{1'b0}};
      fd = $fopen(LPM_FILE, "r");
      if (fd == 0) begin
        $display("lpm_rom: cannot open %0s", LPM_FILE);
        $finish;
      end
      in_content = 0;
      while (!$feof(fd)) begin
        line = 0;
        fields = $fgets(line, fd);
        if (fields > 0) begin
          if (!in_content) begin
            if (is_content_begin(line)) in_content = 1;
          end else begin
            fields = $sscanf(line, "%d : %b;", word, bits);
            if (fields == 2 && word >= 0 && word < LPM_NUMWORDS) mem[word] = bits;
          end
        end
      end
      $fclose(fd);
    end
  end

  // True when the line starts with "CONTENT BEGIN" (leading blanks allowed).
  function is_content_begin(input [8*(LPM_WIDTH+64):1] text);
    integer n, start;
    reg [8*13:1] head;
    begin
      is_content_begin = 0;
      start = 0;
      for (n = 8 * (LPM_WIDTH + 64); n >= 8 && start == 0; n = n - 8)
        if (text[n-:8] != 0 && text[n-:8] != " " && text[n-:8] != "\t") start = n;
      if (start >= 8 * 13) begin
        head = text[start-:8*13];
        is_content_begin = head == "CONTENT BEGIN";
      end
    end
  endfunction
`endif

  wire registered_address = LPM_ADDRESS_CONTROL == "REGISTERED";
  wire registered_output = LPM_OUTDATA == "REGISTERED";
  wire [LPM_WIDTHAD-1:0] read_address = registered_address ? address_reg : address;
  wire [LPM_WIDTH-1:0] word_out = read_address < LPM_NUMWORDS ? mem[read_address] : {LPM_WIDTH{1'bx}};

  always @(posedge inclock) if (registered_address) address_reg <= address;
  always @(posedge outclock) if (registered_output) q_reg <= word_out;
  assign q = registered_output ? q_reg : word_out;
endmodule
