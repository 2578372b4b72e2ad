#pragma once
// Architecture selection, fuse-map assembly and the JEDEC fuse file.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/compile_state.h"
#include "platform/files/file.h"

namespace fitting {

/// Chooses the macrocell mode and writes the mode, signature and row fuses.
[[nodiscard]] bool selectArchitecture(core::CompileState& state);
/// Programs the product-term rows, polarity and single fuses from the product-term file.
[[nodiscard]] bool assembleFuseMap(core::CompileState& state);
/// Writes the JEDEC fuse file of the fuse map to an open file. Line breaks are written as
/// "\n": open the file in text mode so that it holds CR LF, as the checksum counts them.
/// With secure the file asks the programmer to set the security fuse (G1 after QF).
/// fields (test vectors: "QV4*\nV0001 ...*\n...") go between the fuse list and C.
[[nodiscard]] bool writeJedec(const core::CompileState& state, platform::File& out, bool secure = false,
                std::string_view fields = {});
/// The JEDEC file's text with "\n" line breaks (each counted as CR LF in the checksum).
std::string jedecText(const core::CompileState& state, bool secure = false, std::string_view fields = {});
/// The fuse checksum: the 16-bit sum of the fuses packed eight to a byte, lowest fuse first.
uint16_t fuseChecksum(const core::CompileState& state);
/// True when an equation for the signal exists; the first one gets flag ORed into conflicts.
bool findEquation(core::CompileState& state, int signal, uint16_t flag);

}  // namespace fitting
