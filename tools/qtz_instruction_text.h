// One instruction of a script body as qtzdump prints it ("MOD_CALL L_01D6, 0, 0, L_010C,
// L_0110"), shared by qtzdump and the checker's findings. Plain C++, no Windows header.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

namespace qtz {

// Names what a reference operand points at: target is the body offset it names, word the
// operand as stored, inside whether the target lies in the body.
using PlaceName = std::function<std::string(uint32_t target, uint32_t word, bool inside)>;

// "L_00D4": a body offset as a label, four hex digits, as every tool and the core's log write it.
std::string OffsetLabel(uint32_t offset);

// The instruction at body offset at of a body of size bytes; "" when its bytes do not fit.
// Without place, a reference inside the body is its label and one outside its word in hex.
std::string InstructionText(const uint8_t* body, uint32_t size, uint32_t at,
                            const PlaceName& place = nullptr);

}  // namespace qtz
