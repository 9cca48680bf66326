#pragma once

#include <array>
#include <cstdint>

// One DVD-Video navigation command: four big-endian 16-bit words, so that `bytes` are the command's
// bytes 0 to 7 as they stand in a command table.
struct _NV_CMD {
    std::array<uint8_t, 8> bytes{};

    uint16_t W(int i) const { return uint16_t(bytes[size_t(2 * i)] << 8 | bytes[size_t(2 * i + 1)]); }
    void SetW(int i, uint32_t value)
    {
        bytes[size_t(2 * i)] = uint8_t(value >> 8);
        bytes[size_t(2 * i + 1)] = uint8_t(value);
    }
    bool operator==(const _NV_CMD&) const = default;
};

// The encoders of the commands that this system writes: every program chain, cell and button command of
// an authored disc, and those of a compiled one, are built here. Each encoder clears the record first;
// values are cut to the width of their field.
//
// `op` of the set operations: 0x1000 is the immediate flag, bits 11..8 the operation (1 assign, 2 swap,
// 3 add, 4 subtract, 5 multiply, 6 divide, 7 remainder, 8 random, 9 and, 10 or, 11 xor; for SetSystem
// 1 streams, 2 timer, 3 register mode, 4 mixing, 6 highlighted button). `cmp`: 0x80 is the immediate
// flag, bits 6..4 the comparison (1 and, 2 ==, 3 !=, 4 >=, 5 >, 6 <=, 7 <). `kind` of a link: 1 link
// sub-instruction, 4 program chain, 5 part of title, 6 program, 7 cell. Registers are GPRM 0 to 15;
// GoTo lines count the commands of one table from 1.
struct UDVDCmd {
    // The operations and comparisons the builders name.
    static constexpr int kAssignValue = 0x1100;
    static constexpr int kAddValue = 0x1300;
    static constexpr int kAddRegister = 0x0300;
    static constexpr int kRandomRegister = 0x0800;
    static constexpr int kRandomValue = 0x1800;
    static constexpr int kHighlightButton = 0x1600;
    static constexpr int kEqualValue = 0xA0;
    static constexpr int kEqualRegister = 0x20;
    static constexpr int kGreaterOrEqualValue = 0xC0;
    static constexpr int kGreaterValue = 0xD0;
    static constexpr int kLessOrEqualValue = 0xE0;
    static constexpr int kLinkSubInstruction = 1;
    static constexpr int kLinkPGCN = 4;
    static constexpr int kLinkPTTN = 5;
    static constexpr int kLinkPGN = 6;
    static constexpr int kLinkCN = 7;
    // Byte 5 of JumpSS and CallSS: a program chain of the manager's menus, numbered by w.
    static constexpr int kManagerMenuPGC = 0xC0;

    static void Nop(_NV_CMD& cmd);
    static void GoTo(_NV_CMD& cmd, int line);
    static void JumpTT(_NV_CMD& cmd, int title);
    static void JumpSS(_NV_CMD& cmd, int target, int byte4, int number);
    static void CallSS(_NV_CMD& cmd, int target, int resumeCell, int number);
    static void Link(_NV_CMD& cmd, int kind, int a, int b);
    static void SetSystem(_NV_CMD& cmd, int op, int a, int b, int c);
    static void CompareGoTo(_NV_CMD& cmd, int cmp, int reg, int operand, int line);
    static void CompareLink(_NV_CMD& cmd, int cmp, int reg, int operand, int kind, int a, int b);
    static void Set(_NV_CMD& cmd, int op, int reg, int operand);
    static void SetLink(_NV_CMD& cmd, int op, int reg, int operand, int kind, int a, int b);
    static void CompareSet(_NV_CMD& cmd, int cmp, int compared, int comparedOperand, int op, int reg,
                           int operand);

    // The argument inserters, also for a command already begun.
    static void InsertLinkArgs(_NV_CMD& cmd, int a, int b);
    static void InsertSetSystemArgs(_NV_CMD& cmd, int a, int b, int c);
    static void InsertCompareArgs(_NV_CMD& cmd, int a, int b);
    static void InsertSetArgs(_NV_CMD& cmd, int a, int b);
    // Makes a command of types 0 to 3 conditional: ORs the comparison into byte 1 and its operands in.
    static void InsertCompare(_NV_CMD& cmd, int cmp, int a, int b);

    // The encoders as values, for tables built in one expression.
    template <class... Arguments>
    static _NV_CMD Make(void (*encoder)(_NV_CMD&, Arguments...), Arguments... arguments)
    {
        _NV_CMD cmd;
        encoder(cmd, arguments...);
        return cmd;
    }
};
