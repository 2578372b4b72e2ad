// The Verilog model writer.

#include "chipmodel/verilog.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace chipmodel {

namespace {

// Turns a programmed chip into Verilog text: a module that behaves as the fuses say, and a bench
// that runs test vectors on it. Both writers start from one port plan, which settles the pins that
// become ports, their names and how strongly each cell drives. The bench connects the model by
// position, so both must be given the same chip and pin list. In the module a cell's value runs
// from its sum wire through a polarity wire, then through a register if it has one, to a tri-state
// assign on the pin.
bool isKeyword(const std::string& name) {
  // The match is on the whole word and case-sensitive, as in Verilog: "wire" must be escaped,
  // "Wire" need not be.
  static const std::set<std::string> words = {
      "always", "and", "assign", "automatic", "begin", "buf", "bufif0", "bufif1", "case", "casex", "casez",
      "cell", "cmos", "config", "deassign", "default", "defparam", "design", "disable", "edge", "else", "end",
      "endcase", "endconfig", "endfunction", "endgenerate", "endmodule", "endprimitive", "endspecify",
      "endtable", "endtask", "event", "for", "force", "forever", "fork", "function", "generate", "genvar",
      "highz0", "highz1", "if", "ifnone", "incdir", "include", "initial", "inout", "input", "instance",
      "integer", "join", "large", "liblist", "library", "localparam", "macromodule", "medium", "module",
      "nand", "negedge", "nmos", "nor", "noshowcancelled", "not", "notif0", "notif1", "or", "output",
      "parameter", "pmos", "posedge", "primitive", "pull0", "pull1", "pulldown", "pullup",
      "pulsestyle_onevent", "pulsestyle_ondetect", "rcmos", "real", "realtime", "reg", "release", "repeat",
      "rnmos", "rpmos", "rtran", "rtranif0", "rtranif1", "scalared", "showcancelled", "signed", "small",
      "specify", "specparam", "strong0", "strong1", "supply0", "supply1", "table", "task", "time", "tran",
      "tranif0", "tranif1", "tri", "tri0", "tri1", "triand", "trior", "trireg", "unsigned", "use", "uwire",
      "vectored", "wait", "wand", "weak0", "weak1", "while", "wire", "wor", "xnor", "xor"};
  return words.count(name) != 0;
}

// A name as Verilog takes it: a plain identifier as is, anything else escaped.
std::string identifier(std::string_view name) {
  std::string clean;
  for (const char c : name) clean += std::isgraph(static_cast<unsigned char>(c)) ? c : '_';
  if (clean.empty()) clean = "_";
  bool plain = std::isalpha(static_cast<unsigned char>(clean[0])) || clean[0] == '_';
  for (const char c : clean) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  if (plain && !isKeyword(clean)) return clean;
  return "\\" + clean + " ";
}

// A product with no literals is an empty AND, hence 1, unless the term is flagged as always false.
bool alwaysTrue(const Term& t) { return !t.alwaysFalse && t.literals.empty(); }

}  // namespace

namespace {

// Decides the port direction: Never gives input, Sometimes inout, Always output.
enum class Drive { Never, Sometimes, Always };

struct PortPlan {
  std::map<int, std::string> portName;
  std::map<int, Drive> drive;
  // May hold pins that are not ports: a register's feedback is read inside the module.
  // verilogModel uses it to keep registers whose pin is never driven.
  std::set<int> read;  // pins whose array input some term reads
};

PortPlan planPorts(const Chip& chip, const std::vector<PinName>& pins) {
  const int power[2] = {groundPin(chip.kind()), supplyPin(chip.kind())};
  auto isPower = [&](int pin) { return pin == power[0] || pin == power[1]; };

  // Which pins the model needs, and how each cell drives.
  std::set<int> read, used;
  std::map<int, std::string> portName;
  for (const PinName& p : pins) {
    // Names for power pins or for numbers outside the package are dropped. A named pin becomes a
    // port even if no fuse touches it.
    if (p.pin >= 1 && p.pin <= chip.pins() && !isPower(p.pin)) {
      used.insert(p.pin);
      portName[p.pin] = identifier(p.name);
    }
  }
  auto noteTerm = [&](const Term& t) {
    for (const Literal& l : t.literals) read.insert(l.pin);
  };
  std::map<int, Drive> drive;
  for (const Cell& c : chip.cells()) {
    if (c.kind == Cell::Kind::Input) continue;
    for (const Term& t : c.orTerms) noteTerm(t);
    // Holds for a cell with neither an enable term nor the /OE pin as its enable.
    Drive d = Drive::Always;
    if (c.enableTerm) {
      noteTerm(*c.enableTerm);
      // An enable row without literals gives Always, one such as EN gives Sometimes, and a false
      // one Never.
      d = c.enableTerm->alwaysFalse ? Drive::Never : alwaysTrue(*c.enableTerm) ? Drive::Always : Drive::Sometimes;
    } else if (c.enableFromOePin) {
      d = Drive::Sometimes;
      read.insert(chip.oePin());
    }
    // The gate can switch an otherwise constant driver off, so Always drops to Sometimes. Never
    // stays, since gating a false enable changes nothing.
    if (c.enableGatedByOePin && d != Drive::Never) {
      d = Drive::Sometimes;
      used.insert(chip.oePin());
    }
    for (const std::optional<Term>* t : {&c.clockTerm, &c.resetTerm, &c.presetTerm})
      if (*t) noteTerm(**t);
    // Every cell that is not an input gets an entry here, which lets later code use drive.at()
    // once it has ruled inputs out.
    drive[c.pin] = d;
    if (d != Drive::Never) used.insert(c.pin);
    // A shared clock appears in no product term, so it has to be added by hand or the always
    // blocks would have no port to name.
    if (c.kind == Cell::Kind::Registered && !chip.cellClocks()) used.insert(chip.clockPin());
  }
  if (chip.asyncResetTerm()) noteTerm(*chip.asyncResetTerm());
  if (chip.syncPresetTerm()) noteTerm(*chip.syncPresetTerm());
  for (const int pin : read) {
    // A registered cell's feedback is its register, not its pin.
    if (chip.sense(pin) != Sense::Register) used.insert(pin);
  }
  // Runs last, so that names from the pin list win and only the remaining pins are called pinN.
  for (const int pin : used) {
    if (!portName.count(pin)) portName[pin] = "pin" + std::to_string(pin);
  }
  return {portName, drive, read};
}

}  // namespace

std::vector<std::pair<int, std::string>> verilogPorts(const Chip& chip, const std::vector<PinName>& pins) {
  const PortPlan plan = planPorts(chip, pins);
  // The map is sorted by pin number, which fixes the port order.
  return {plan.portName.begin(), plan.portName.end()};
}

std::string verilogModel(const Chip& chip, std::string_view moduleName, const std::vector<PinName>& pins) {
  const PortPlan plan = planPorts(chip, pins);
  const std::map<int, std::string>& portName = plan.portName;
  const std::map<int, Drive>& drive = plan.drive;
  // A cell that never drives its pin and whose register nothing reads does nothing.
  auto needed = [&](const Cell& c) {
    // Must come first: input cells have no entry in drive, and at() would throw.
    if (c.kind == Cell::Kind::Input) return false;
    return drive.at(c.pin) != Drive::Never || (c.kind == Cell::Kind::Registered && plan.read.count(c.pin) != 0);
  };

  // Internal names: a prefix no port name starts with.
  std::string prefix = "g_";
  // Each clash adds a g and checks all names again, since the longer prefix may hit another port:
  // with a port g_x the prefix becomes gg_, and with gg_y as well, ggg_.
  for (bool clash = true; clash;) {
    clash = false;
    for (const auto& [pin, name] : portName) clash = clash || name.compare(0, prefix.size(), prefix) == 0;
    if (clash) prefix = "g" + prefix;
  }
  auto local = [&](const char* what, int pin) { return prefix + what + std::to_string(pin); };
  // Register feedback comes from the internal reg, so it stays readable while the pin is released.
  // For other pins planPorts has made sure that a port exists.
  auto input = [&](int pin) {
    return chip.sense(pin) == Sense::Register ? local("q", pin) : portName.at(pin);
  };
  auto term = [&](const Term& t) -> std::string {
    if (t.alwaysFalse) return "1'b0";
    if (t.literals.empty()) return "1'b1";
    std::string text;
    for (const Literal& l : t.literals) {
      if (!text.empty()) text += " & ";
      text += (l.negated ? "~" : "") + input(l.pin);
    }
    return text;
  };
  // False products are left out, as they add nothing to an OR. If none remain the sum is the
  // constant 0, because an empty expression would not be valid Verilog.
  auto sum = [&](const Cell& c) {
    std::string text;
    for (const Term& t : c.orTerms) {
      if (t.alwaysFalse) continue;
      if (!text.empty()) text += "\n      | ";
      text += "(" + term(t) + ")";
    }
    return text.empty() ? std::string("1'b0") : text;
  };

  std::string out;
  // The 22V10's reset and the 20RA10's clock, reset and preset wires carry a delay of 1 ns
  // (below).
  const bool delays = chip.cellClocks() || chip.kind() == DeviceKind::Gal22V10;
  // Gives the #1 delays their unit, and has to precede the module to apply to it.
  if (delays) out += "`timescale 1ns/1ns\n";
  out += "// The programmed " + std::string(kindName(chip.kind()));
  if (chip.mode() == Mode::Simple) out += " (simple mode)";
  if (chip.mode() == Mode::Complex) out += " (complex mode)";
  if (chip.mode() == Mode::Registered) out += " (registered mode)";
  out += ", as its fuse map gives it.\n";
  if (delays) {
    out += "// Inputs that change together never pulse a reset, preset or clock product that is\n"
           "// off before and after: those products reach the registers through a delay of 1 ns,\n"
           "// which filters a pulse of zero width. The hazards of the real chip are not modelled.\n";
  } else {
    out += "// The hazards of the real chip are not modelled.\n";
  }
  out += "module " + identifier(moduleName.empty() ? std::string_view("chip") : moduleName) + " (";
  bool first = true;
  for (const auto& [pin, name] : portName) {
    out += (first ? "" : ", ") + name;
    first = false;
  }
  out += ");\n";
  for (const auto& [pin, name] : portName) {
    // Pins that serve purely as inputs have no entry in drive, hence find() and not at().
    const auto d = drive.find(pin);
    const bool drives = d != drive.end() && d->second != Drive::Never;
    const char* direction = !drives ? "input" : d->second == Drive::Always ? "output" : "inout";
    out += "  " + std::string(direction) + " " + name + ";  // pin " + std::to_string(pin) + "\n";
  }
  // The registers are declared ahead of the equations because a cell's sum may read the register
  // of a cell written further down.
  for (const Cell& c : chip.cells()) {
    if (c.kind != Cell::Kind::Registered || !needed(c)) continue;
    out += "  reg " + local("q", c.pin) + ";  // register of pin " + std::to_string(c.pin) +
           ", the level it shows on the pin\n";
    if (chip.cellClocks()) continue;  // unknown (x) until its first clock, reset or preset
    out += "  initial " + local("q", c.pin) + " = 1'b" + (chip.resetLevel(c) ? "1" : "0") + ";  // power-up\n";
  }
  if (chip.kind() == DeviceKind::Gal22V10) {
    out += "  wire #1 " + prefix + "ar = " + term(*chip.asyncResetTerm()) + ";  // asynchronous reset, row 0\n";
    // No delay here: the preset is looked at on a clock edge alone, so a zero-width pulse between
    // edges has no effect.
    out += "  wire " + prefix + "sp = " + term(*chip.syncPresetTerm()) + ";  // synchronous preset, row 131\n";
  }
  for (const Cell& c : chip.cells()) {
    if (!needed(c)) continue;
    const std::string pin = std::to_string(c.pin);
    const std::string value = local("v", c.pin);
    out += "\n  // pin " + pin + (c.kind == Cell::Kind::Registered ? ": registered" : ": combinational") +
           (c.activeHigh ? ", active high\n" : ", active low\n");
    out += "  wire " + local("s", c.pin) + " = " + sum(c) + ";\n";
    // Polarity is applied before the register, so the reg holds the pin's level. For an active-low
    // cell with sum 1, v and then q are 0.
    out += "  wire " + value + " = " + (c.activeHigh ? "" : "~") + local("s", c.pin) + ";\n";
    std::string level = value;
    if (c.kind == Cell::Kind::Registered) {
      const std::string q = local("q", c.pin);
      if (chip.cellClocks()) {
        // The cell's own clock, reset and preset products. Their delay of 1 ns filters the
        // zero-width pulse that inputs changing together could make; the chip's own hazards
        // are not modelled. An active-low cell's level after a reset or preset is not known.
        const std::string ck = local("c", c.pin), ar = local("r", c.pin), ap = local("p", c.pin);
        out += "  wire #1 " + ck + " = " + term(*c.clockTerm) + ";  // clock, rising edge\n";
        out += "  wire #1 " + ar + " = " + term(*c.resetTerm) + ";  // asynchronous reset\n";
        out += "  wire #1 " + ap + " = " + term(*c.presetTerm) + ";  // asynchronous preset\n";
        out += "  always @(posedge " + ck + ") if (!" + ar + " && !" + ap + ") " + q + " <= " + value + ";\n";
        // Reacts to either signal changing, so when one of two active signals falls the other
        // takes over. If both fall together no branch assigns, and q keeps its x.
        out += "  always @(" + ar + " or " + ap + ")\n";
        out += "    if (" + ar + " && " + ap + ") " + q + " = 1'bx;  // both: the register is bypassed\n";
        out += "    else if (" + ar + ") " + q + " = 1'b" + (c.activeHigh ? "0" : "x") + ";\n";
        out += "    else if (" + ap + ") " + q + " = 1'b" + (c.activeHigh ? "1" : "x") + ";\n";
        // While reset and preset are both 1 the pin follows the sum directly; otherwise it shows
        // the register.
        level = "((" + ar + " && " + ap + ") ? " + value + " : " + q + ")";
      } else if (chip.kind() == DeviceKind::Gal22V10) {
        const std::string clock = portName.at(chip.clockPin());
        out += "  always @(posedge " + clock + " or posedge " + prefix + "ar)\n";
        out += "    if (" + prefix + "ar) " + q + " <= 1'b" + (chip.resetLevel(c) ? "1" : "0") + ";\n";
        // The preset loads the opposite of the reset level, and reset wins over it by the order of
        // the tests. A cell that resets to 1 is preset to 0.
        out += "    else if (" + prefix + "sp) " + q + " <= 1'b" + (chip.resetLevel(c) ? "0" : "1") + ";\n";
        // Nonblocking, so that registers on the same clock edge read each other's old values, as a
        // counter needs.
        out += "    else " + q + " <= " + value + ";\n";
        level = q;
      } else {
        out += "  always @(posedge " + portName.at(chip.clockPin()) + ") " + q + " <= " + value + ";\n";
        level = q;
      }
    }
    const Drive d = drive.at(c.pin);
    // Such a cell is here because its register feeds other terms; it has its logic by now but must
    // not drive the pin.
    if (d == Drive::Never) continue;
    std::string enable;
    if (c.enableTerm) enable = term(*c.enableTerm);
    // The /OE pin is active low, hence the inversion. The parentheses keep the product whole when
    // the gate is added.
    if (c.enableGatedByOePin) enable = "(" + enable + ") & ~" + portName.at(chip.oePin());
    if (c.enableFromOePin) enable = "~" + portName.at(chip.oePin());
    if (d == Drive::Always) {
      out += "  assign " + portName.at(c.pin) + " = " + level + ";\n";
    } else {
      out += "  assign " + portName.at(c.pin) + " = (" + enable + ") ? " + level + " : 1'bz;\n";
    }
  }
  out += "endmodule\n";
  return out;
}

// Each port gets a weakly pulled-down net and a pair of bench registers for level and enable, so
// the bench can release a pin and let the model drive it.
std::string verilogTestBench(const Chip& chip, std::string_view moduleName, const std::vector<PinName>& pins,
                             const VectorSet& vectors) {
  const std::string module = moduleName.empty() ? std::string("chip") : std::string(moduleName);
  const auto ports = verilogPorts(chip, pins);
  std::map<int, std::string> net;
  for (const auto& [pin, name] : ports) net[pin] = name;
  // Bench signals: b_d<pin> the level it drives, b_e<pin> whether it drives.
  std::string out = "`timescale 1ns/1ns\n";
  out += "module " + identifier(module + "_bench") + ";\n";
  // A pin is Z when only the bench's pull-down holds it: its strength tells.
  out += "  reg [23:0] b_strength;\n";
  out += "  task show(input [23:0] s);\n";
  // %v yields three characters, strength then value: St1 prints H and St0 prints L. The pull-down
  // alone gives Pu0, whose first letter is not S, so it prints Z although its value is 0.
  out += "    $write(\"%s\", s[23:16] != \"S\" ? \"Z\" : s[7:0] == \"1\" ? \"H\" : s[7:0] == \"0\" ? \"L\" : \"X\");\n";
  out += "  endtask\n";
  for (const auto& [pin, name] : ports) {
    const std::string p = std::to_string(pin);
    out += "  tri0 " + name + ";\n";
    out += "  reg b_d" + p + " = 1'b0, b_e" + p + " = 1'b0;\n";
    out += "  assign " + name + " = b_e" + p + " ? b_d" + p + " : 1'bz;\n";
  }
  out += "  " + identifier(module) + " chip (";
  for (size_t i = 0; i < ports.size(); ++i) out += (i == 0 ? "" : ", ") + ports[i].second;
  out += ");\n  initial begin\n";
  for (const TestVector& v : vectors.vectors) {
    std::string rest, pulse, checks;
    bool pulses = false;
    for (size_t k = 0; k < v.symbols.size() && k < vectors.pins.size(); ++k) {
      const int pin = vectors.pins[k];
      // A vector may list a pin that is no port of the model; it has no net to drive or check.
      if (!net.count(pin)) continue;
      const std::string p = std::to_string(pin);
      const char s = v.symbols[k];
      // C rests at 0 and pulses to 1, K rests at 1 and pulses to 0. Any other symbol, such as H or
      // *, releases the pin.
      const bool drives = s == '0' || s == '1' || s == 'C' || s == 'K';
      rest += " b_e" + p + " = 1'b" + (drives ? "1" : "0") + "; b_d" + p + " = 1'b" +
              (s == '1' || s == 'K' ? "1" : "0") + ";";
      if (s == 'C' || s == 'K') {
        pulses = true;
        pulse += " b_d" + p + " = 1'b" + (s == 'C' ? "1" : "0") + ";";
      }
      // Appended in the order of the vector's pins, so the printed letters line up with the
      // expected ones.
      if (s == 'H' || s == 'L' || s == 'Z') checks += " $sformat(b_strength, \"%v\", " + net[pin] + "); show(b_strength);";
    }
    // The wait of 10 ns leaves time for the model's 1 ns delays to pass before a pulse or a check.
    out += "   " + rest + " #10;\n";
    if (pulses) {
      // Clocked pins pulse together and return to rest before the check. C goes 0, 1, 0, so its
      // rising edge starts the pulse; K goes 1, 0, 1, so its rising edge ends it.
      out += "   " + pulse + " #10;\n   " + rest + " #10;\n";
    }
    // The line number is printed even when the vector checks nothing, so every vector yields one
    // output line.
    out += "    $write(\"" + std::to_string(v.line) + ":\");" + checks + " $write(\"\\n\");\n";
  }
  out += "    $finish;\n  end\nendmodule\n";
  return out;
}

}  // namespace chipmodel
