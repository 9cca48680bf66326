/*
 * Encodes navigation commands into eight-byte records. Apart from Nop, which only clears the
 * record, the encoders begin with Start, which clears it and writes word 0: the command type, the
 * operation and the comparison or link kind. The Insert functions then read word 0 back to decide
 * where operands go, so the type must stand before any argument is inserted. Some operands are
 * ORed into place and rely on the bytes having been cleared.
 */
#include "authoring/nav/UDVDCmd.h"

namespace {

constexpr uint16_t kType1Link = 0x2000;
constexpr uint16_t kType1Jump = 0x3000;
constexpr uint16_t kType2 = 0x4000;
constexpr uint16_t kType3 = 0x6000;
constexpr uint16_t kImmediate = 0x1000;

// The operation bits (12 to 8) of `op` in the top byte of a set or set-system command.
uint32_t OperationBits(int op)
{
    return uint32_t(op) & 0x1F00;
}

void Start(_NV_CMD& cmd, uint32_t w0)
{
    cmd.bytes.fill(0);
    cmd.SetW(0, w0);
}

}  // namespace

void UDVDCmd::Nop(_NV_CMD& cmd)
{
    cmd.bytes.fill(0);
}

void UDVDCmd::GoTo(_NV_CMD& cmd, int line)
{
    Start(cmd, 0x0001);
    cmd.SetW(3, uint32_t(line));
}

void UDVDCmd::JumpTT(_NV_CMD& cmd, int title)
{
    Start(cmd, kType1Jump | 0x02);
    cmd.SetW(2, uint32_t(title));
}

void UDVDCmd::JumpSS(_NV_CMD& cmd, int target, int byte4, int number)
{
    Start(cmd, kType1Jump | 0x06);
    cmd.SetW(1, uint32_t(number));
    cmd.bytes[4] = uint8_t(byte4);
    cmd.bytes[5] = uint8_t(target);
}

void UDVDCmd::CallSS(_NV_CMD& cmd, int target, int resumeCell, int number)
{
    Start(cmd, kType1Jump | 0x08);
    cmd.SetW(1, uint32_t(number));
    cmd.bytes[4] = uint8_t(resumeCell);
    cmd.bytes[5] = uint8_t(target);
}

void UDVDCmd::Link(_NV_CMD& cmd, int kind, int a, int b)
{
    Start(cmd, kType1Link | (uint32_t(kind) & 0x0F));
    InsertLinkArgs(cmd, a, b);
}

void UDVDCmd::SetSystem(_NV_CMD& cmd, int op, int a, int b, int c)
{
    // The highlight button operation 0x1600 gives 0x5600 here, and InsertSetSystemArgs finds its
    // layout from the 6 in bits 11 to 8.
    Start(cmd, (kType2 + OperationBits(op)) & 0xFF00);
    InsertSetSystemArgs(cmd, a, b, c);
}

void UDVDCmd::CompareGoTo(_NV_CMD& cmd, int cmp, int reg, int operand, int line)
{
    // Comparison 0xA0 gives word 0 the value 0x00A1: the low 1 is the go-to itself, the high
    // nibble its condition.
    Start(cmd, (uint32_t(cmp) & 0xF0) + 1);
    InsertCompareArgs(cmd, reg, operand);
    cmd.SetW(3, uint32_t(line));
}

void UDVDCmd::CompareLink(_NV_CMD& cmd, int cmp, int reg, int operand, int kind, int a, int b)
{
    Start(cmd, kType1Link | (uint32_t(cmp) & 0xF0) | (uint32_t(kind) & 0x0F));
    InsertLinkArgs(cmd, a, b);
    InsertCompareArgs(cmd, reg, operand);
}

void UDVDCmd::Set(_NV_CMD& cmd, int op, int reg, int operand)
{
    // 0x6000 plus 0x1100 gives 0x7100. The operation bits add at most 0x1F00, so the word stays
    // below 0x8000, the limit that InsertSetArgs checks.
    Start(cmd, (kType3 + OperationBits(op)) & 0xFF00);
    InsertSetArgs(cmd, reg, operand);
}

void UDVDCmd::SetLink(_NV_CMD& cmd, int op, int reg, int operand, int kind, int a, int b)
{
    Start(cmd, ((kType3 + OperationBits(op)) & 0xFF00) | (uint32_t(kind) & 0x0F));
    InsertSetArgs(cmd, reg, operand);
    InsertLinkArgs(cmd, a, b);
}

void UDVDCmd::CompareSet(_NV_CMD& cmd, int cmp, int compared, int comparedOperand, int op, int reg,
                         int operand)
{
    // The comparison operand takes word 3, where SetLink puts its link, so a set command carries
    // either a condition or a link.
    Start(cmd, ((kType3 + OperationBits(op)) & 0xFF00) | (uint32_t(cmp) & 0xF0));
    InsertSetArgs(cmd, reg, operand);
    InsertCompareArgs(cmd, compared, comparedOperand);
}

void UDVDCmd::InsertLinkArgs(_NV_CMD& cmd, int a, int b)
{
    // The button sits in bits 15 to 10 above the link target: button 3 becomes 0x0C00.
    const uint32_t button = uint32_t(b) << 10;
    switch (cmd.W(0) & 0x0F) {
    case kLinkSubInstruction:
    case kLinkCN: cmd.SetW(3, button | (uint32_t(a) & 0xFF)); break;
    // A program chain link has no room for a button, so `b` is ignored.
    case kLinkPGCN: cmd.SetW(3, uint32_t(a) & 0x7FFF); break;
    case kLinkPTTN: cmd.SetW(3, button | (uint32_t(a) & 0x3FF)); break;
    case kLinkPGN: cmd.SetW(3, button | (uint32_t(a) & 0x7F)); break;
    default: break;
    }
}

void UDVDCmd::InsertSetSystemArgs(_NV_CMD& cmd, int a, int b, int c)
{
    const uint16_t w0 = cmd.W(0);
    if (w0 <= 0x3FFF)
        return;
    switch ((w0 >> 8) & 0x0F) {
    case 1:
        cmd.SetW(1, uint32_t(a) & 0xFF);
        cmd.SetW(2, uint32_t(b) << 8 | (uint32_t(c) & 0xFF));
        break;
    case 2:
        cmd.SetW(1, uint32_t(a));
        cmd.SetW(2, uint32_t(b));
        break;
    case 3:
        cmd.SetW(1, uint32_t(a));
        cmd.SetW(2, uint32_t(b) << 7 | uint32_t(c));
        break;
    case 4:
        cmd.SetW(1, 0);
        cmd.SetW(2, uint32_t(a));
        break;
    case 6:
        cmd.SetW(1, 0);
        // An immediate button number goes to bits 15 to 10, so button 1 is written as 0x0400; a
        // register number stays in the low bits.
        cmd.SetW(2, (w0 & kImmediate) ? uint32_t(a) << 10 : uint32_t(a));
        break;
    default: break;
    }
}

void UDVDCmd::InsertCompareArgs(_NV_CMD& cmd, int a, int b)
{
    const uint16_t w0 = cmd.W(0);
    // The operands go where the command type leaves room. Jumps and set-system commands use words
    // 1 and 2 themselves, so register and operand share word 3 and the operand is cut to eight
    // bits.
    if (w0 < 0x1000 || (w0 >= kType1Link && w0 < kType1Jump)) {
        cmd.bytes[3] |= uint8_t(a);
        cmd.SetW(2, uint32_t(b));
    } else if (w0 >= kType1Jump && w0 < kType3) {
        cmd.SetW(3, uint32_t(a) << 8 | (uint32_t(b) & 0xFF));
    } else if (w0 >= kType3 && w0 < 0x8000) {
        cmd.bytes[2] |= uint8_t(a);
        cmd.SetW(3, uint32_t(b));
    }
}

void UDVDCmd::InsertSetArgs(_NV_CMD& cmd, int a, int b)
{
    const uint16_t w0 = cmd.W(0);
    if (w0 < kType3 || w0 >= 0x8000)
        return;
    // ORed in, so byte 3 must still be clear: a second insertion would mix two register numbers.
    cmd.bytes[3] |= uint8_t(a & 0x0F);
    cmd.SetW(2, uint32_t(b));
}

void UDVDCmd::InsertCompare(_NV_CMD& cmd, int cmp, int a, int b)
{
    cmd.bytes[1] |= uint8_t(cmp & 0xF0);
    InsertCompareArgs(cmd, a, b);
}
