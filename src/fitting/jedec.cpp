// The JEDEC fuse file: the fuse count, the fuse list, the fuse checksum and the
// transmission checksum, in the form device programmers accept.

#include <cstdio>
#include <string>

#include "fitting/fitting.h"

namespace fitting {

uint16_t fuseChecksum(const core::CompileState& state) {
  const int count = state.device.fuseCount < core::kFuseCells ? state.device.fuseCount : core::kFuseCells;
  uint16_t sum = 0;
  for (int base = 0; base < count; base += 8) {
    unsigned byte = 0;
    for (int bit = 0; bit < 8 && base + bit < count; ++bit) {
      if (state.fuses()[base + bit] == '1') byte |= 1u << bit;
    }
    sum = static_cast<uint16_t>(sum + byte);
  }
  return sum;
}

std::string jedecText(const core::CompileState& state, bool secure, std::string_view fields) {
  const int count = state.device.fuseCount < core::kFuseCells ? state.device.fuseCount : core::kFuseCells;
  const int perLine = state.device.columnCount > 0 ? state.device.columnCount : 1;
  // G1 asks the programmer to set the security fuse once the chip is programmed.
  std::string text = "\x02*QF" + std::to_string(count) + (secure ? "*G1*L0 " : "*L0 ");
  for (int i = 0; i < count; ++i) {
    if (i % perLine == 0) text += '\n';
    text += state.fuses()[i] == '1' ? '1' : '0';
  }
  char field[16];
  text += "\n*";
  text += fields;
  std::snprintf(field, sizeof field, "C%04X*\x03", fuseChecksum(state));
  text += field;
  // The transmission checksum counts each line break as the CR LF the file holds.
  unsigned sum = 0;
  for (const char c : text) sum += c == '\n' ? 13u + 10u : static_cast<unsigned char>(c);
  std::snprintf(field, sizeof field, "%04X\n", sum & 0xFFFFu);
  text += field;
  text += '\x1a';
  return text;
}

bool writeJedec(const core::CompileState& state, platform::File& out, bool secure, std::string_view fields) {
  return out.write(jedecText(state, secure, fields)) && out.flush();
}

}  // namespace fitting
