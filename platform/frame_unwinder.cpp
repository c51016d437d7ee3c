/*
 * Walks a call stack one frame at a time on x86-64, turning a frame's registers into its caller's.
 * CMemoryMap::Read must fill the map first, since every step looks addresses up in it. Step goes
 * from the pc to its mapping, the module's ELF headers, the sorted unwind index and a row of
 * rules, which it applies to the registers. StepByFramePointer and StepByScanning manage without
 * the tables. Each successful step raises rsp and yields a pc that follows a call instruction, so
 * repeated stepping ends; otherwise the registers stay as given. Memory being examined is copied
 * through ReadOwnMemory.
 */
#include "platform/frame_unwinder.h"

#include "platform/bare_syscall.h"
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
// Room for the map of a process with many libraries and threads; touched only as far as it is used.
constexpr size_t kMapTextBytes = size_t(8) << 20;
// Read stops at this many entries; as the lines come in address order, the ones left out would be
// those at the highest addresses.
constexpr size_t kMaxMappings = 65536;
constexpr uint64_t kPageBytes = 4096;
// Bounds the header array FindFrameIndex keeps on the stack: 128 headers of 56 bytes are 7168
// bytes.
constexpr uint32_t kMaxProgramHeaders = 128;
// Enough rows saved by the tables' remember-state for any compiler's output.
constexpr int kMaxRememberedStates = 8;
// Words an expression may hold at once; a push beyond this makes the evaluation fail instead of
// writing past the array.
constexpr int kMaxExpressionDepth = 16;

// Takes zero-filled pages straight from the kernel by system call, so no heap is involved. The
// owner gives them back with munmap and the same size, as the destructor of CMemoryMap does.
void* MapAnonymous(size_t size)
{
    const long memory = Sys(SYS_mmap, 0, long(size), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return memory == -1 ? nullptr : reinterpret_cast<void*>(memory);
}

// Stops at the first character that is no lower-case hex digit and returns its place, so the
// caller can check the separator: "7f00-8000" gives 0x7f00 and a pointer to the '-'. With no digit
// at all the value is 0 and the pointer has not moved.
const char* ParseHex(const char* text, const char* end, uint64_t& value)
{
    value = 0;
    for (; text < end; ++text)
    {
        const char c = *text;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        value = value << 4 | uint64_t(digit);
    }
    return text;
}

// Passes the rest of the current field and the spaces after it, landing on the next field or on
// end. At end it stays there, so calls can be chained on a line that is too short.
const char* SkipField(const char* text, const char* end)
{
    while (text < end && *text != ' ')
        ++text;
    while (text < end && *text == ' ')
        ++text;
    return text;
}

// Reads the tables' encoded numbers through a small window of copied memory.
class CCursor
{
public:
    // The end is consulted by AtEnd alone and does not stop a read. Callers that learn the length
    // only from the data pass the highest address.
    CCursor(uint64_t at, uint64_t end) : m_at(at), m_end(end) {}

    uint64_t At() const { return m_at; }
    // Moves without reading or checking; a bad target shows only at the next read. Seeking does
    // not clear an earlier failure.
    void Seek(uint64_t at) { m_at = at; }
    bool Ok() const { return m_ok; }
    // Also true after a failure, so a loop on it cannot spin on unreadable memory. Such a loop
    // must check Ok afterwards to tell a clean finish from a failed one.
    bool AtEnd() const { return !m_ok || m_at >= m_end; }

    uint8_t U8()
    {
        uint8_t value = 0;
        Copy(&value, 1);
        return value;
    }
    // Copies the bytes in the machine's own order and needs no alignment. After a failure the
    // result is 0, so values read in a row can be checked once with Ok.
    template <class T>
    T Fixed()
    {
        T value = 0;
        Copy(&value, sizeof(value));
        return value;
    }
    // Seven bits a byte, lowest first, with the top bit meaning that more follow: 80 01 gives 0 +
    // (1 << 7) = 128. Bits past the 64th are dropped, but their bytes are still consumed so that
    // the next field starts at the right place.
    uint64_t Uleb()
    {
        uint64_t value = 0;
        for (int shift = 0; m_ok; shift += 7)
        {
            const uint8_t byte = U8();
            if (shift < 64)
                value |= uint64_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        return value;
    }
    // Like Uleb, but bit 0x40 of the last byte is the sign.
    int64_t Sleb()
    {
        uint64_t value = 0;
        int shift = 0;
        uint8_t byte = 0;
        do
        {
            byte = U8();
            if (shift < 64)
                value |= uint64_t(byte & 0x7F) << shift;
            shift += 7;
        } while (m_ok && (byte & 0x80));
        // Fills the bits above the last group read. The single byte 0x78 gives 120 with shift 7,
        // and setting all bits from 7 up makes it -8. With 64 bits already filled there is nothing
        // to extend, and the shift would be undefined.
        if (shift < 64 && (byte & 0x40))
            value |= ~uint64_t(0) << shift;
        return int64_t(value);
    }

    // A pointer in the tables' encoding; dataBase is what data-relative values count from.
    uint64_t Pointer(uint8_t encoding, uint64_t dataBase = 0)
    {
        // 0xFF means the field is absent, so no byte may be consumed for it.
        if (encoding == 0xFF)
            return 0;
        // Kept before the read moves the cursor, because a pc-relative value counts from its own
        // field. With encoding 0x1B, a field at 0x5000 holding -0x100 means 0x4F00.
        const uint64_t fieldAt = m_at;
        uint64_t value = 0;
        // The low four bits choose the stored format. The signed ones are widened through int64_t
        // so that adding a base in unsigned arithmetic can also go downwards.
        switch (encoding & 0x0F)
        {
        case 0x00:
        case 0x04:
        case 0x0C:
            value = Fixed<uint64_t>();
            break;
        case 0x01:
            value = Uleb();
            break;
        case 0x02:
            value = Fixed<uint16_t>();
            break;
        case 0x03:
            value = Fixed<uint32_t>();
            break;
        case 0x09:
            value = uint64_t(Sleb());
            break;
        case 0x0A:
            value = uint64_t(int64_t(Fixed<int16_t>()));
            break;
        case 0x0B:
            value = uint64_t(int64_t(Fixed<int32_t>()));
            break;
        default:
            m_ok = false;
            return 0;
        }
        // These bits choose what the value counts from: nothing, the field itself, or dataBase.
        // Other bases fail the cursor, as a wrong address would be worse than none.
        switch (encoding & 0x70)
        {
        case 0x00:
            break;
        case 0x10:
            value += fieldAt;
            break;
        case 0x30:
            value += dataBase;
            break;
        default:
            m_ok = false;
            return 0;
        }
        // The top bit says the result is the address of a slot holding the pointer, so one more
        // read follows, after the base has been added.
        if (encoding & 0x80)
        {
            uint64_t target = 0;
            if (ReadOwnMemory(value, &target, sizeof(target)) != sizeof(target))
                m_ok = false;
            value = target;
        }
        return value;
    }

private:
    // All reads come through here. The first failure is kept in m_ok and turns later reads into
    // no-ops, which leaves the callers' zero-initialized values as they were.
    void Copy(void* out, size_t size)
    {
        if (!m_ok)
            return;
        if (m_at < m_windowAt || m_at + size > m_windowAt + m_windowSize)
        {
            // Refills from the current position, so a backward Seek or a field straddling the
            // window's end needs no case of its own. Near the end of a mapping fewer than 256
            // bytes may arrive, which is enough as long as the wanted field is covered.
            m_windowAt = m_at;
            m_windowSize = ReadOwnMemory(m_at, m_window, sizeof(m_window));
            if (m_windowSize < size)
            {
                m_ok = false;
                return;
            }
        }
        memcpy(out, m_window + (m_at - m_windowAt), size);
        m_at += size;
    }

    uint64_t m_at;
    uint64_t m_end;
    bool m_ok = true;
    unsigned char m_window[256];
    uint64_t m_windowAt = 0;
    size_t m_windowSize = 0;
};
} // namespace

namespace
{
// Where a module keeps its table index, from its headers in memory; 0 when it has none.
uint64_t FindFrameIndex(uint64_t base)
{
    Elf64_Ehdr header;
    // The start of a mapped file need not be an ELF image, so the header is checked before its
    // counts are used. The limit on e_phnum keeps the read below inside the array.
    if (ReadOwnMemory(base, &header, sizeof(header)) != sizeof(header) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum > kMaxProgramHeaders)
        return 0;
    Elf64_Phdr headers[kMaxProgramHeaders];
    const size_t size = sizeof(Elf64_Phdr) * header.e_phnum;
    if (ReadOwnMemory(base + header.e_phoff, headers, size) != size)
        return 0;
    // The highest address stands for "no PT_LOAD seen"; the lowest segment address replaces it.
    uint64_t first = ~uint64_t(0), index = 0;
    bool haveIndex = false;
    for (uint32_t i = 0; i < header.e_phnum; ++i)
    {
        if (headers[i].p_type == PT_LOAD && headers[i].p_vaddr < first)
            first = headers[i].p_vaddr;
        if (headers[i].p_type == PT_GNU_EH_FRAME)
        {
            index = headers[i].p_vaddr;
            haveIndex = true;
        }
    }
    if (!haveIndex || first == ~uint64_t(0))
        return 0;
    // Turns a link-time address into a run-time one by the module's load shift. A program linked
    // at 0x400000 and loaded there has shift 0, so an index at 0x402010 stays; a library linked
    // from 0 gets its base added. The first segment is rounded down because mappings begin on page
    // boundaries.
    return base - (first & ~(kPageBytes - 1)) + index;
}

// The frame description entry covering the pc, by the sorted table of .eh_frame_hdr; 0 for none.
uint64_t FindDescription(uint64_t indexAt, uint64_t pc)
{
    CCursor index(indexAt, ~uint64_t(0));
    const uint8_t version = index.U8();
    const uint8_t framePointerEncoding = index.U8();
    const uint8_t countEncoding = index.U8();
    const uint8_t tableEncoding = index.U8();
    // The value is not needed, but decoding it is what brings the cursor to the count, since its
    // size depends on the encoding.
    index.Pointer(framePointerEncoding, indexAt);
    const uint64_t count = index.Pointer(countEncoding, indexAt);
    // Only the usual table (4-byte entries relative to the index) can be searched by halves.
    constexpr uint8_t kDataRelativeSigned4 = 0x3B;
    // A zero count has to be refused here: the search below reads entry 0 even when it never
    // loops.
    if (!index.Ok() || version != 1 || tableEncoding != kDataRelativeSigned4 || count == 0)
        return 0;
    const uint64_t tableAt = index.At();
    // Each entry is 8 bytes, a function start and its description's offset. The start at high,
    // where there is one, lies above the pc; the start at low does not, except that entry 0 is
    // still untested. With 5 entries the first probe is entry 2, at tableAt + 16.
    uint64_t low = 0, high = count;
    while (high - low > 1)
    {
        const uint64_t middle = low + (high - low) / 2;
        int32_t start = 0;
        if (ReadOwnMemory(tableAt + 8 * middle, &start, 4) != 4)
            return 0;
        if (indexAt + uint64_t(int64_t(start)) <= pc)
            low = middle;
        else
            high = middle;
    }
    int32_t entry[2] = {};
    // Catches a pc below the first function. A pc in a gap after some function still gets that
    // function's entry, so FindRow must check the range.
    if (ReadOwnMemory(tableAt + 8 * low, entry, sizeof(entry)) != sizeof(entry) ||
        indexAt + uint64_t(int64_t(entry[0])) > pc)
        return 0;
    return indexAt + uint64_t(int64_t(entry[1]));
}

enum ERule : uint8_t
{
    // Must remain zero: FindRow clears a row with memset and relies on every register then
    // counting as unchanged.
    RULE_SAME,
    RULE_UNDEFINED,
    RULE_OFFSET,
    RULE_VAL_OFFSET,
    RULE_REGISTER,
    RULE_EXPRESSION,
    RULE_VAL_EXPRESSION,
};

struct SRule
{
    ERule kind;
    // Depends on the kind: a byte offset from the frame address for the offset rules, a register
    // number for RULE_REGISTER, unused otherwise.
    int64_t value;
    // The expression's bytes, for the expression rules.
    uint64_t expressionAt;
    uint64_t expressionSize;
};

// How to find the caller's registers at one place of a function.
struct SRow
{
    SRule registers[kFrameRegisterCount];
    // The canonical frame address (CFA) is this register plus cfaOffset unless cfaIsExpression is
    // set. The number comes unchecked from the tables, so Step tests its range.
    int cfaRegister;
    int64_t cfaOffset;
    bool cfaIsExpression;
    uint64_t cfaExpressionAt;
    uint64_t cfaExpressionSize;
};

// What a common information entry says of the functions it covers.
struct SCommonInfo
{
    uint64_t codeAlignment;
    int64_t dataAlignment;
    uint64_t returnRegister;
    uint8_t pointerEncoding;
    bool hasAugmentationSize;
    uint64_t instructionsAt;
    // The first byte after the entry, where its instructions stop.
    uint64_t end;
};

// An entry's length and where it ends; false for the terminator or what cannot be read.
bool ReadEntryLength(CCursor& cursor, uint64_t& end)
{
    // The 32-bit value of all ones is an escape: the real length follows in 8 bytes.
    uint64_t length = cursor.Fixed<uint32_t>();
    if (length == 0xFFFFFFFFu)
        length = cursor.Fixed<uint64_t>();
    // The length counts from after the length field, so this must follow the reads: a 4-byte field
    // at 0x1000 holding 0x14 gives an end of 0x1018.
    end = cursor.At() + length;
    return cursor.Ok() && length != 0 && end > cursor.At();
}

// Collects what is needed to decode the descriptions that refer to this entry. Any layout it
// cannot follow makes it return false, and info may then be partly filled.
bool ReadCommonInfo(uint64_t at, SCommonInfo& info)
{
    CCursor cursor(at, ~uint64_t(0));
    // A zero in the second field marks a common entry; a description has its offset to one there.
    if (!ReadEntryLength(cursor, info.end) || cursor.Fixed<uint32_t>() != 0)
        return false;
    const uint8_t version = cursor.U8();
    char augmentation[8] = {};
    for (size_t i = 0;; ++i)
    {
        const char c = char(cursor.U8());
        // Leaves the last byte of the array zero, so the walk over the letters below ends. A
        // string of more than 7 characters cannot be kept and is refused.
        if (!cursor.Ok() || i == sizeof(augmentation) - 1)
            return false;
        augmentation[i] = c;
        if (c == 0)
            break;
    }
    // "eh" marks an old layout with a pointer before the alignments.
    if (augmentation[0] == 'e' && augmentation[1] == 'h')
        return false;
    info.codeAlignment = cursor.Uleb();
    info.dataAlignment = cursor.Sleb();
    // One plain byte in version 1, a variable-length number in later ones.
    info.returnRegister = version == 1 ? cursor.U8() : cursor.Uleb();
    info.pointerEncoding = 0;
    info.hasAugmentationSize = augmentation[0] == 'z';
    if (info.hasAugmentationSize)
    {
        const uint64_t size = cursor.Uleb();
        const uint64_t dataEnd = cursor.At() + size;
        // The letters tell the order of the data that follows, so the ones of no interest must be
        // read past to reach 'R'. 'S' and 'B' bring no data, and after an unknown letter the rest
        // cannot be located.
        for (const char* c = augmentation + 1; *c; ++c)
        {
            if (*c == 'R')
                info.pointerEncoding = cursor.U8();
            else if (*c == 'L')
                cursor.U8();
            else if (*c == 'P')
                cursor.Pointer(cursor.U8());
            else if (*c != 'S' && *c != 'B')
                break;
        }
        // The stated size leads to the first instruction even when the letters were not all
        // understood.
        cursor.Seek(dataEnd);
    }
    info.instructionsAt = cursor.At();
    // Step takes the caller's pc from the rule at kFramePc, so tables that keep the return address
    // under another number cannot be used.
    return cursor.Ok() && info.returnRegister == kFramePc && info.instructionsAt <= info.end;
}

// Numbers outside the tracked set, such as vector registers, are dropped here, while the caller
// has still consumed their operands.
void SetRule(SRow& row, uint64_t reg, ERule kind, int64_t value, uint64_t at = 0, uint64_t size = 0)
{
    if (reg < kFrameRegisterCount)
        row.registers[reg] = {kind, value, at, size};
}

// Runs the instructions up to the row that holds for the pc; false for one it does not know.
bool RunInstructions(uint64_t at, uint64_t end, const SCommonInfo& info, uint64_t location, uint64_t pc,
                     SRow& row, const SRow& initial)
{
    // A stack, so remember and restore may nest; the array's bound is checked before each push.
    SRow remembered[kMaxRememberedStates];
    int rememberedCount = 0;
    CCursor cursor(at, end);
    while (!cursor.AtEnd())
    {
        const uint8_t op = cursor.U8();
        const uint8_t low = op & 0x3F;
        uint64_t advance = 0;
        // The top two bits pick the three short forms, whose low six bits hold an operand. For
        // example 86 02 with a data alignment of -8 saves register 6 at offset 2 * -8 = -16 from
        // the CFA.
        if ((op & 0xC0) == 0x40) // advance_loc
            advance = low * info.codeAlignment;
        else if ((op & 0xC0) == 0x80) // offset
            SetRule(row, low, RULE_OFFSET, int64_t(cursor.Uleb()) * info.dataAlignment);
        else if ((op & 0xC0) == 0xC0) // restore
        {
            // Goes back to what the common entry set up. While the common entry itself runs, row
            // and initial are the same object and this changes nothing.
            if (low < kFrameRegisterCount)
                row.registers[low] = initial.registers[low];
        }
        else
        {
            uint64_t reg = 0;
            switch (op)
            {
            case 0x00: // nop
                break;
            case 0x01: // set_loc
                location = cursor.Pointer(info.pointerEncoding);
                // The new location opens the next row, so the pc belongs to the row built so far.
                if (location > pc)
                    return cursor.Ok();
                break;
            case 0x02:
                advance = cursor.U8() * info.codeAlignment;
                break;
            case 0x03:
                advance = cursor.Fixed<uint16_t>() * info.codeAlignment;
                break;
            case 0x04:
                advance = cursor.Fixed<uint32_t>() * info.codeAlignment;
                break;
            case 0x05: // offset_extended
                reg = cursor.Uleb();
                SetRule(row, reg, RULE_OFFSET, int64_t(cursor.Uleb()) * info.dataAlignment);
                break;
            case 0x06: // restore_extended
                reg = cursor.Uleb();
                if (reg < kFrameRegisterCount)
                    row.registers[reg] = initial.registers[reg];
                break;
            case 0x07:
                SetRule(row, cursor.Uleb(), RULE_UNDEFINED, 0);
                break;
            case 0x08:
                SetRule(row, cursor.Uleb(), RULE_SAME, 0);
                break;
            case 0x09: // register
                reg = cursor.Uleb();
                SetRule(row, reg, RULE_REGISTER, int64_t(cursor.Uleb()));
                break;
            case 0x0A: // remember_state
                if (rememberedCount == kMaxRememberedStates)
                    return false;
                // Copies the whole row, with the CFA's rule, because restore_state here brings
                // both back.
                remembered[rememberedCount++] = row;
                break;
            case 0x0B: // restore_state, the frame address's rule with the registers'
                if (rememberedCount == 0)
                    return false;
                row = remembered[--rememberedCount];
                break;
            case 0x0C: // def_cfa
                row.cfaRegister = int(cursor.Uleb());
                row.cfaOffset = int64_t(cursor.Uleb());
                row.cfaIsExpression = false;
                break;
            case 0x0D: // def_cfa_register
                // The offset stays as it was. After "push rbp; mov rbp, rsp" the CFA is still 16
                // above, now counted from rbp instead of rsp.
                row.cfaRegister = int(cursor.Uleb());
                row.cfaIsExpression = false;
                break;
            case 0x0E: // def_cfa_offset
                row.cfaOffset = int64_t(cursor.Uleb());
                break;
            case 0x0F: // def_cfa_expression
                // Only the place and size are kept, since the value depends on registers known in
                // Step. The bytes must be skipped or they would run as instructions.
                row.cfaExpressionSize = cursor.Uleb();
                row.cfaExpressionAt = cursor.At();
                row.cfaIsExpression = true;
                cursor.Seek(cursor.At() + row.cfaExpressionSize);
                break;
            case 0x10: // expression
            case 0x16: // val_expression
            {
                reg = cursor.Uleb();
                const uint64_t size = cursor.Uleb();
                SetRule(row, reg, op == 0x10 ? RULE_EXPRESSION : RULE_VAL_EXPRESSION, 0, cursor.At(), size);
                cursor.Seek(cursor.At() + size);
                break;
            }
            case 0x11: // offset_extended_sf
                reg = cursor.Uleb();
                SetRule(row, reg, RULE_OFFSET, cursor.Sleb() * info.dataAlignment);
                break;
            case 0x12: // def_cfa_sf
                row.cfaRegister = int(cursor.Uleb());
                row.cfaOffset = cursor.Sleb() * info.dataAlignment;
                row.cfaIsExpression = false;
                break;
            case 0x13: // def_cfa_offset_sf
                row.cfaOffset = cursor.Sleb() * info.dataAlignment;
                break;
            case 0x14: // val_offset
                reg = cursor.Uleb();
                SetRule(row, reg, RULE_VAL_OFFSET, int64_t(cursor.Uleb()) * info.dataAlignment);
                break;
            case 0x15: // val_offset_sf
                reg = cursor.Uleb();
                SetRule(row, reg, RULE_VAL_OFFSET, cursor.Sleb() * info.dataAlignment);
                break;
            case 0x2E: // GNU_args_size
                // The operand has no use for the walk but must be consumed.
                cursor.Uleb();
                break;
            case 0x2F: // GNU_negative_offset_extended
                reg = cursor.Uleb();
                SetRule(row, reg, RULE_OFFSET, -int64_t(cursor.Uleb()) * info.dataAlignment);
                break;
            default:
                return false;
            }
        }
        location += advance;
        // A row holds from its location up to the next one. With begin 0x1000 and an advance of 1,
        // pc 0x1000 stops here with the entry row, while pc 0x1001 goes on and takes the following
        // changes. FindRow passes the highest address to run a common entry to its end, as no
        // location exceeds it.
        if (location > pc)
            break;
    }
    return cursor.Ok();
}

// The value of a two-operand operation of the expressions; false for an operation of another kind.
bool BinaryOperation(uint8_t op, uint64_t a, uint64_t b, uint64_t& value)
{
    // Here a is the word below the top and b the top, so the order matters for subtraction, shifts
    // and comparisons. Ordering is signed, the other arithmetic wraps unsigned, and comparisons
    // yield 1 or 0.
    const int64_t sa = int64_t(a), sb = int64_t(b);
    switch (op)
    {
    case 0x1A:
        value = a & b;
        return true;
    case 0x1C:
        value = a - b;
        return true;
    case 0x1E:
        value = a * b;
        return true;
    case 0x21:
        value = a | b;
        return true;
    case 0x22:
        value = a + b;
        return true;
    case 0x24:
        // Shifting a 64-bit value by 64 or more is undefined in C++, so the result is fixed at 0.
        value = b < 64 ? a << b : 0;
        return true;
    case 0x25:
        value = b < 64 ? a >> b : 0;
        return true;
    case 0x27:
        value = a ^ b;
        return true;
    case 0x29:
        value = a == b;
        return true;
    case 0x2A:
        value = sa >= sb;
        return true;
    case 0x2B:
        value = sa > sb;
        return true;
    case 0x2C:
        value = sa <= sb;
        return true;
    case 0x2D:
        value = sa < sb;
        return true;
    case 0x2E:
        value = a != b;
        return true;
    default:
        return false;
    }
}

// A location expression of the tables: the operations compilers and the C library write there.
bool EvaluateExpression(uint64_t at, uint64_t size, const SFrameRegisters& registers, bool pushCfa,
                        uint64_t cfa, uint64_t& result)
{
    uint64_t stack[kMaxExpressionDepth];
    int depth = 0;
    // Register rules start with the CFA on the stack; the expression that computes the CFA itself
    // starts with an empty one.
    if (pushCfa)
        stack[depth++] = cfa;
    CCursor cursor(at, at + size);
    while (!cursor.AtEnd())
    {
        const uint8_t op = cursor.U8();
        // Operations that yield a new word set push and share one depth check below; the rest
        // clear pushes and change the stack in place. Of the paired constants the even opcode is
        // unsigned and the odd one sign-extended: byte F8 is 248 after 0x08 and -8 after 0x09.
        bool pushes = true;
        uint64_t push = 0;
        uint64_t value = 0;
        if (op >= 0x30 && op <= 0x4F) // lit0 to lit31
            push = op - 0x30;
        else if (op >= 0x70 && op <= 0x8F) // breg0 to breg31
        {
            const int64_t offset = cursor.Sleb();
            if (op - 0x70 >= kFrameRegisterCount)
                return false;
            // Uses the callee's registers. A procedure linkage stub may compute rsp + 8 + (((rip &
            // 15) >= 11) << 3): with rip ending in 6 that is rsp + 8, with rip ending in C it is
            // rsp + 16.
            push = registers.values[op - 0x70] + uint64_t(offset);
        }
        else if (op == 0x08 || op == 0x09)
            push = op == 0x08 ? cursor.U8() : uint64_t(int64_t(int8_t(cursor.U8())));
        else if (op == 0x0A || op == 0x0B)
            push = op == 0x0A ? cursor.Fixed<uint16_t>() : uint64_t(int64_t(cursor.Fixed<int16_t>()));
        else if (op == 0x0C || op == 0x0D)
            push = op == 0x0C ? cursor.Fixed<uint32_t>() : uint64_t(int64_t(cursor.Fixed<int32_t>()));
        else if (op == 0x0E || op == 0x0F)
            push = cursor.Fixed<uint64_t>();
        else if (op == 0x10)
            push = cursor.Uleb();
        else if (op == 0x11)
            push = uint64_t(cursor.Sleb());
        else if (op == 0x12) // dup
        {
            if (depth < 1)
                return false;
            push = stack[depth - 1];
        }
        else
        {
            pushes = false;
            if (op == 0x13) // drop
            {
                if (depth < 1)
                    return false;
                --depth;
            }
            else if (op == 0x06) // deref
            {
                // The address on top is replaced by the word found there, so the depth does not
                // change.
                if (depth < 1 || ReadOwnMemory(stack[depth - 1], &stack[depth - 1], 8) != 8)
                    return false;
            }
            else if (op == 0x23) // plus_uconst
            {
                if (depth < 1)
                    return false;
                stack[depth - 1] += cursor.Uleb();
            }
            else if (depth >= 2 && BinaryOperation(op, stack[depth - 2], stack[depth - 1], value))
                stack[--depth - 1] = value;
            else
                return false;
        }
        if (pushes)
        {
            if (depth == kMaxExpressionDepth)
                return false;
            stack[depth++] = push;
        }
    }
    // The loop also ends on a failed read, so the top of the stack counts only if the cursor is
    // still good and something was left.
    if (!cursor.Ok() || depth < 1)
        return false;
    result = stack[depth - 1];
    return true;
}
} // namespace

// Has the kernel copy from this same process: an unmapped or protected address then comes back as
// an error instead of raising a signal. Errors give 0 and a copy may be short, so callers compare
// the result with the size they need.
size_t ReadOwnMemory(uint64_t address, void* buffer, size_t size)
{
    iovec local = {buffer, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    const long got = Sys(SYS_process_vm_readv, Sys(SYS_getpid), long(&local), 1, long(&remote), 1, 0);
    return got > 0 ? size_t(got) : 0;
}

// Splits one line of the form "start-end perms offset dev inode path". The path points into the
// given text without a terminator, so the mapping is usable only while that text stays unchanged.
const char* ParseMemoryMapLine(const char* line, const char* end, SMemoryMapping& mapping)
{
    const char* lineEnd = line;
    while (lineEnd < end && *lineEnd != '\n')
        ++lineEnd;
    mapping = SMemoryMapping();
    const char* at = ParseHex(line, lineEnd, mapping.start);
    if (at < lineEnd && *at == '-')
        at = ParseHex(at + 1, lineEnd, mapping.end);
    at = SkipField(at, lineEnd);
    if (lineEnd - at >= 4)
    {
        mapping.readable = at[0] == 'r';
        mapping.writable = at[1] == 'w';
        mapping.executable = at[2] == 'x';
        mapping.shared = at[3] == 's';
    }
    at = SkipField(at, lineEnd);
    ParseHex(at, lineEnd, mapping.offset);
    // From the offset this passes the offset, device and inode. The path then runs to the line's
    // end, so spaces inside it are kept, and it is empty for anonymous memory.
    at = SkipField(SkipField(SkipField(at, lineEnd), lineEnd), lineEnd);
    mapping.path = at;
    mapping.pathLength = uint32_t(lineEnd - at);
    // A line that did not parse becomes an empty mapping, which Read recognizes and does not
    // count.
    if (mapping.end <= mapping.start)
        mapping = SMemoryMapping();
    // May point one past end when the last line has no newline, so callers must compare with < and
    // not with !=.
    return lineEnd + 1;
}

CMemoryMap::~CMemoryMap()
{
    if (m_text)
        Sys(SYS_munmap, long(m_text), long(m_textCapacity));
    if (m_mappings)
        Sys(SYS_munmap, long(m_mappings), long(m_mappingCapacity * sizeof(SMemoryMapping)));
}

// Can be called again to refresh the map. The buffers are reused, so mappings and paths obtained
// earlier are overwritten.
bool CMemoryMap::Read()
{
    if (!m_text)
    {
        m_text = static_cast<char*>(MapAnonymous(kMapTextBytes));
        m_textCapacity = m_text ? kMapTextBytes : 0;
        m_mappings = static_cast<SMemoryMapping*>(MapAnonymous(kMaxMappings * sizeof(SMemoryMapping)));
        m_mappingCapacity = m_mappings ? kMaxMappings : 0;
        if (!m_text || !m_mappings)
            return false;
    }
    const long read = ReadFileBare("/proc/self/maps", m_text, m_textCapacity);
    if (read < 0)
        return false;
    const size_t size = size_t(read);

    // A line a mapping, in the order of their addresses.
    m_count = 0;
    const char* end = m_text + size;
    for (const char* line = m_text; line < end && m_count < m_mappingCapacity;)
    {
        // Parses straight into the next free slot; if the line is rejected, the count stays and
        // the following line reuses the slot.
        line = ParseMemoryMapLine(line, end, m_mappings[m_count]);
        if (m_mappings[m_count].end > m_mappings[m_count].start)
            ++m_count;
    }
    return m_count > 0;
}

// Binary search over disjoint ranges in address order. The end is exclusive, so an address equal
// to it belongs to the next mapping, if one starts there.
const SMemoryMapping* CMemoryMap::Find(uint64_t address) const
{
    uint32_t low = 0, high = m_count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (address < m_mappings[middle].start)
            high = middle;
        else if (address >= m_mappings[middle].end)
            low = middle + 1;
        else
            return &m_mappings[middle];
    }
    return nullptr;
}

// Expects an element of this map's own array, because it walks backwards from that pointer. Names
// in brackets, such as [stack], are no files and have no image.
const SMemoryMapping* CMemoryMap::ImageStart(const SMemoryMapping& mapping) const
{
    if (mapping.pathLength == 0 || mapping.path[0] != '/')
        return nullptr;
    // A file's mappings lie together, its start first.
    for (const SMemoryMapping* at = &mapping; at >= m_mappings; --at)
    {
        // Another path, or an anonymous mapping, ends the file's run before its start was found.
        if (at->pathLength != mapping.pathLength || memcmp(at->path, mapping.path, mapping.pathLength) != 0)
            return nullptr;
        if (at->offset == 0)
            return at;
    }
    return nullptr;
}

// The signal frame the kernel wrote may lie where instrumented frames have run before.
__attribute__((no_sanitize("address"))) void FrameRegistersFromContext(const void* context,
                                                                       SFrameRegisters& out)
{
    memset(&out, 0, sizeof(out));
#if defined(__x86_64__)
    const greg_t* registers = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    // Position in this list is the register number the unwind tables use: 0 is rax, 1 rdx, 7 rsp
    // and 16 the pc. The kernel's order differs, so the registers cannot be copied as a block.
    const int order[kFrameRegisterCount] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI,
                                            REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                            REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
    for (int i = 0; i < kFrameRegisterCount; ++i)
        out.values[i] = uint64_t(registers[order[i]]);
#else
    (void)context;
#endif
}

// The first mapping that starts above the address, also when the address lies inside another
// mapping; null when there is none.
const SMemoryMapping* CMemoryMap::FindAbove(uint64_t address) const
{
    uint32_t low = 0, high = m_count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (m_mappings[middle].start <= address)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_count ? &m_mappings[low] : nullptr;
}

namespace
{
// The row of the tables that holds at the pc; false where none covers it or it cannot be read.
bool FindRow(const CMemoryMap& map, uint64_t pc, SRow& row)
{
    const SMemoryMapping* mapping = map.Find(pc);
    if (!mapping || !mapping->executable)
        return false;
    const SMemoryMapping* image = map.ImageStart(*mapping);
    const uint64_t indexAt = image ? FindFrameIndex(image->start) : 0;
    const uint64_t descriptionAt = indexAt ? FindDescription(indexAt, pc) : 0;
    if (!descriptionAt)
        return false;

    CCursor description(descriptionAt, ~uint64_t(0));
    uint64_t descriptionEnd = 0;
    if (!ReadEntryLength(description, descriptionEnd))
        return false;
    // The offset to the common entry counts back from this field, so its address is taken before
    // the field is read.
    const uint64_t pointerAt = description.At();
    const uint32_t commonOffset = description.Fixed<uint32_t>();
    SCommonInfo info;
    if (commonOffset == 0 || !ReadCommonInfo(pointerAt - commonOffset, info))
        return false;
    const uint64_t begin = description.Pointer(info.pointerEncoding);
    // The range is a length, so only the format bits apply; adding a pc-relative base would spoil
    // it.
    const uint64_t range = description.Pointer(info.pointerEncoding & 0x0F);
    if (!description.Ok() || pc < begin || pc - begin >= range)
        return false;
    if (info.hasAugmentationSize)
    {
        // This holds data for exception handling, which the walk does not use; the instructions
        // begin right after it.
        const uint64_t augmentationSize = description.Uleb();
        description.Seek(description.At() + augmentationSize);
    }

    SRow initial;
    memset(&initial, 0, sizeof(initial));
    // Runs all of the common entry first. Its result is both the starting row of the function and
    // what the restore instructions return to.
    if (!RunInstructions(info.instructionsAt, info.end, info, begin, ~uint64_t(0), initial, initial))
        return false;
    row = initial;
    return RunInstructions(description.At(), descriptionEnd, info, begin, pc, row, initial);
}

// A stack pointer this far below a stack ran off it (the main thread's guard is a gap, not a mapping).
constexpr uint64_t kStackGapBytes = uint64_t(1) << 20;
// How far above the stack pointer a return address is searched for.
constexpr uint64_t kScanBytes = 8192;
} // namespace

// Tests that the bytes just before the value can be a call. The lookup uses value - 1 because a
// call may end exactly where its mapping does, and all 7 bytes read must lie in that mapping.
bool CFrameUnwinder::IsReturnAddress(uint64_t value) const
{
    const SMemoryMapping* code = m_map.Find(value - 1);
    if (!code || !code->executable || value < code->start + 7)
        return false;
    unsigned char before[7];
    if (ReadOwnMemory(value - sizeof(before), before, sizeof(before)) != sizeof(before))
        return false;
    // A direct call (E8 and 4 bytes), or an indirect one (FF /2 with 0 to 5 bytes of operand).
    if (before[2] == 0xE8)
        return true;
    for (int length = 2; length <= 7; ++length)
    {
        const unsigned char* call = before + sizeof(before) - length;
        // Bits 3 to 5 of the second byte select the call form of FF. In FF D0 (call rax) they are
        // 2 at length 2, and in FF 15 with a 4-byte displacement they are 2 at length 6.
        if (call[0] == 0xFF && ((call[1] >> 3) & 7) == 2)
            return true;
    }
    return false;
}

// Also serves a stack pointer that overflowed into a guard: the mapping just above is taken when
// it starts within 1 MiB. The result must be readable, writable and not executable, or it is null.
const SMemoryMapping* CFrameUnwinder::StackOf(uint64_t stackPointer) const
{
    const SMemoryMapping* stack = m_map.Find(stackPointer);
    if (!stack || !stack->readable)
    {
        stack = m_map.FindAbove(stackPointer);
        if (stack && stack->start - stackPointer > kStackGapBytes)
            stack = nullptr;
    }
    return stack && stack->readable && stack->writable && !stack->executable ? stack : nullptr;
}

// Relies on the layout that "push rbp; mov rbp, rsp" leaves: the caller's rbp at rbp and the
// return address at rbp + 8. It is wrong for code that uses rbp for other data, hence the many
// checks.
EFrameStep CFrameUnwinder::StepByFramePointer(SFrameRegisters& registers) const
{
    const uint64_t rsp = registers.values[kFrameRsp];
    const uint64_t rbp = registers.values[kFrameRbp];
    const SMemoryMapping* stack = StackOf(rsp);
    // The limit of end - 16 keeps both saved words inside the stack.
    if (!stack || rbp < rsp || rbp < stack->start || rbp > stack->end - 16 || (rbp & 7) != 0)
        return FRAME_STEP_FAILED;
    uint64_t saved[2] = {};
    if (ReadOwnMemory(rbp, saved, sizeof(saved)) != sizeof(saved))
        return FRAME_STEP_FAILED;
    // The chain's end: the outermost frame keeps no caller.
    if (saved[1] == 0)
        return FRAME_STEP_END;
    // Callers lie higher, so a saved rbp must be above the present one; 0 is accepted as the last
    // link of the chain.
    if ((saved[0] != 0 && saved[0] <= rbp) || !IsReturnAddress(saved[1]))
        return FRAME_STEP_FAILED;
    registers.values[kFrameRbp] = saved[0];
    // The two saved words are gone once the function has returned, so the caller's rsp is rbp +
    // 16.
    registers.values[kFrameRsp] = rbp + 16;
    registers.values[kFramePc] = saved[1];
    return FRAME_STEP_CALLER;
}

// The fallback that needs neither tables nor rbp: it takes the nearest word above rsp that looks
// like a return address. A stale one left by an earlier call can match, so the result is a guess.
bool CFrameUnwinder::StepByScanning(SFrameRegisters& registers) const
{
    const uint64_t rsp = registers.values[kFrameRsp];
    const SMemoryMapping* stack = StackOf(rsp);
    if (!stack)
        return false;
    // Return addresses lie on 8-byte boundaries, so rsp is rounded up: 0x1003 becomes 0x1008. An
    // rsp below the stack begins at the stack's first byte.
    uint64_t at = (rsp < stack->start ? stack->start : rsp + 7) & ~uint64_t(7);
    const uint64_t end = stack->end - at > kScanBytes ? at + kScanBytes : stack->end;
    uint64_t words[64];
    while (at < end)
    {
        const size_t want = end - at < sizeof(words) ? size_t(end - at) : sizeof(words);
        const size_t got = ReadOwnMemory(at, words, want);
        if (got < 8)
            return false;
        for (size_t i = 0; i < got / 8; ++i)
        {
            if (IsReturnAddress(words[i]))
            {
                const uint64_t slot = at + 8 * i;
                registers.values[kFramePc] = words[i];
                registers.values[kFrameRsp] = slot + 8;
                // The frame's rbp is no frame pointer: the caller's is most likely what the callee
                // pushed first, right below the return address, when it points further up the stack.
                uint64_t pushed = 0;
                if (slot - 8 >= stack->start && ReadOwnMemory(slot - 8, &pushed, 8) == 8 && pushed > slot &&
                    pushed < stack->end)
                    registers.values[kFrameRbp] = pushed;
                return true;
            }
        }
        // Advances by the whole words examined, so a short read continues at the word where it
        // stopped.
        at += got & ~size_t(7);
    }
    return false;
}

// The row found last is kept in the object, so repeated steps at the same pc skip the table
// search. Although const, the method writes that cache, so threads must not share one unwinder
// without locking.
EFrameStep CFrameUnwinder::Step(SFrameRegisters& registers, bool pcIsReturnAddress) const
{
    // A return address may be the first byte of the next function when the call was the last
    // instruction (a call that never returns): the call itself lies before it.
    const uint64_t pc = registers.values[kFramePc] - (pcIsReturnAddress ? 1 : 0);
    static_assert(sizeof(SRow) <= sizeof(m_cachedRow) && alignof(SRow) <= 8, "the cached row fits");
    SRow& row = *reinterpret_cast<SRow*>(m_cachedRow);
    if (!m_cached || m_cachedPc != pc)
    {
        // Only a found row counts as cached. A failed search may leave the storage half written,
        // and the next call searches again.
        m_cached = FindRow(m_map, pc, row);
        m_cachedPc = pc;
        if (!m_cached)
            return FRAME_STEP_FAILED;
    }

    uint64_t cfa = 0;
    if (row.cfaIsExpression)
    {
        if (!EvaluateExpression(row.cfaExpressionAt, row.cfaExpressionSize, registers, false, 0, cfa))
            return FRAME_STEP_FAILED;
    }
    else
    {
        if (row.cfaRegister < 0 || row.cfaRegister >= kFrameRegisterCount)
            return FRAME_STEP_FAILED;
        cfa = registers.values[row.cfaRegister] + uint64_t(row.cfaOffset);
    }

    SFrameRegisters caller = registers;
    // On x86-64 the CFA is the value rsp had before the call pushed the return address, so it is
    // the caller's rsp unless a rule for rsp below replaces it.
    caller.values[kFrameRsp] = cfa;
    for (int i = 0; i < kFrameRegisterCount; ++i)
    {
        // Rules read the callee's values from registers and write to caller, so the order of the
        // loop does not matter even where one register is found through another.
        const SRule& rule = row.registers[i];
        uint64_t address = 0;
        switch (rule.kind)
        {
        case RULE_SAME:
            break;
        // For registers other than the pc the callee's value stays in place, though the caller's
        // real value is lost.
        case RULE_UNDEFINED:
            // No return address: the outermost frame.
            if (i == kFramePc)
                return FRAME_STEP_END;
            break;
        case RULE_OFFSET:
            if (ReadOwnMemory(cfa + uint64_t(rule.value), &caller.values[i], 8) != 8)
                return FRAME_STEP_FAILED;
            break;
        case RULE_VAL_OFFSET:
            caller.values[i] = cfa + uint64_t(rule.value);
            break;
        case RULE_REGISTER:
            if (rule.value < 0 || rule.value >= kFrameRegisterCount)
                return FRAME_STEP_FAILED;
            caller.values[i] = registers.values[rule.value];
            break;
        case RULE_EXPRESSION:
            if (!EvaluateExpression(rule.expressionAt, rule.expressionSize, registers, true, cfa, address) ||
                ReadOwnMemory(address, &caller.values[i], 8) != 8)
                return FRAME_STEP_FAILED;
            break;
        case RULE_VAL_EXPRESSION:
            if (!EvaluateExpression(rule.expressionAt, rule.expressionSize, registers, true, cfa,
                                    caller.values[i]))
                return FRAME_STEP_FAILED;
            break;
        }
    }
    // Must precede the return address test, which would report the regular end of the stack as a
    // failure.
    if (caller.values[kFramePc] == 0)
        return FRAME_STEP_END;
    // A stack that does not grow towards its start is a wrecked one, or a loop; a caller whose pc is
    // no return address into code (a return address overwritten) is none.
    if (caller.values[kFrameRsp] <= registers.values[kFrameRsp] || !IsReturnAddress(caller.values[kFramePc]))
        return FRAME_STEP_FAILED;
    // The only write to the caller's argument, so after a failure another kind of step can start
    // from the same registers.
    registers = caller;
    return FRAME_STEP_CALLER;
}
