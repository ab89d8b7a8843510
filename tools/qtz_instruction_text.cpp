/*
 * Renders one instruction from the body bytes. It reads the 16-bit opcode and length words and
 * looks the opcode up, then prints the name and each operand, read as a 32-bit word at
 * kOperandOffset[i]. An unknown opcode prints as its raw number. The caller's PlaceName, when
 * given, decides how each reference target reads.
 */
#include "qtz_instruction_text.h"

#include <stdio.h>

#include "script_format.h"

namespace qtz {
namespace {

std::string Hex(uint32_t value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

std::string OffsetLabel(uint32_t offset) { return "L_" + Hex(offset, 4); }

std::string InstructionText(const uint8_t* body, uint32_t size, uint32_t at,
                            const PlaceName& place) {
  if (!Inside(at, kInstructionHeaderSize, size)) return "";
  const uint16_t opcode = ReadU16(body + at);
  const uint16_t length = ReadU16(body + at + 2);
  const OpcodeInfo* info = FindOpcode(opcode);
  if (!info) {
    std::string text = "OP 0x" + Hex(opcode, 4);
    if (length != kInstructionHeaderSize) text += ", length " + std::to_string(length);
    return text;
  }
  if (!Inside(at, info->extent, size)) return "";
  std::string text = info->name;
  const int operands = OperandCount(*info);
  for (int i = 0; i < operands; ++i) {
    const uint32_t word = ReadU32(body + at + kOperandOffset[i]);
    const OperandKind kind = info->operands[i];
    text += i ? ", " : " ";
    if (!IsReference(kind)) {
      text += kind == kOperandIndex ? std::to_string(word) : std::to_string((int32_t)word);
      continue;
    }
    // A zero word in an operand that the opcode marks optional (bit i of optionalMask) names no
    // target and prints as plain 0.
    if (word == 0 && (info->optionalMask >> i & 1)) {
      text += "0";
      continue;
    }
    // A reference is a displacement from the instruction's own start: word 0x20 at offset 0x100
    // names 0x120. Unsigned wrap-around lets a large word name an earlier offset.
    const uint32_t target = at + word;
    // Only a string reference may name exactly the body's end.
    const bool inside = Inside(target, ReferenceWidth(kind), size) ||
                        (kind == kOperandString && target == size);
    if (place)
      text += place(target, word, inside);
    else
      text += inside ? OffsetLabel(target) : "0x" + Hex(word, 8);
  }
  if (length != info->extent) text += ", length " + std::to_string(length);
  return text;
}

}  // namespace qtz
