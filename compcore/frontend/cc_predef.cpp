/*
 * Turns the state of a compile into macro text: flags and CPU numbers at its start, board values
 * from a filled record, and position macros as reading proceeds. The first two go through
 * DefineMacro, which keeps an existing value, so they depend on what the table already holds.
 * Position macros are overwritten in place.
 */
#include "cc_predef.h"

#include <cstdio>

namespace {

// The name of a memory mode, defined as "1".
constexpr const char* kMemoryModeNames[] = {"_FLASH_", "_RAM_", "_MIXED_"};

// The index is both the target CPU word and the macro's value, so reordering the names changes
// what programs see.
constexpr const char* kCpuNames[] = {"Z180", "K77", "I8086", "I80186", "I80286", "I80386"};

// A string literal of the text: between double quotes, each backslash twice.
std::string QuotedFileName(const std::string& name) {
    std::string literal = "\"";
    for (char c : name) {
        literal.push_back(c);
        if (c == '\\') literal.push_back(c);
    }
    return literal + "\"";
}

std::string TimeText(const char* pattern, const std::tm& time) {
    char text[64];
    // The returned length bounds the copy, so a text that did not fit would give an empty literal.
    std::size_t length = std::strftime(text, sizeof text, pattern, &time);
    return "\"" + std::string(text, length) + "\"";
}

void DefineNumber(MacroDefinitions& macros, const char* name, long long value, const char* suffix = "") {
    macros.DefineMacro(name, (std::to_string(value) + suffix).c_str());
}

}  // namespace

std::tm SystemLocalClock::LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

const char* TargetCpuName(int cpuWord) {
    return cpuWord >= 0 && cpuWord < static_cast<int>(std::size(kCpuNames)) ? kCpuNames[cpuWord] : nullptr;
}

void DefineBoardMacros(MacroDefinitions& macros, const BoardMacroRecord& board) {
    if (board.fromBoard) {
        DefineNumber(macros, "_ID_BLOCK_SIZE_", board.idBlockSize, "L");
        DefineNumber(macros, "_ID_BLOCK_PTR_", board.idBlockPointer, "L");
        DefineNumber(macros, "_SECTOR_SIZE_", board.sectorSize);
    }
    macros.DefineMacro("_USE115KBAUD_", board.use115kBaud ? "1" : "0");
    // Any other mode leaves all three names undefined.
    if (board.memoryMode >= 0 && board.memoryMode < static_cast<int>(std::size(kMemoryModeNames)))
        macros.DefineMacro(kMemoryModeNames[board.memoryMode], "1");
    DefineNumber(macros, "_CRYSTAL_SPEED_", static_cast<long long>(board.crystalDivisor) * 614400);
    DefineNumber(macros, "_FREQ_DIV_19200_", board.crystalDivisor);
    // Units of 32 KB become counts of 4 KB: 4 units (128 KB) give 32.
    DefineNumber(macros, "_RAM_SIZE_", board.ramUnits * 8);
    DefineNumber(macros, "_FLASH_SIZE_", board.flashUnits * 8);
    DefineNumber(macros, "_BOARD_TYPE_", board.productId);
}

void PredefinedMacros::DefinePredefinedMacros() {
    // Comes before the table is cleared, because the expander's active slots point at macro
    // entries.
    expander_.ResetMacroExpansion();
    if (sources_.CompilingBios()) {
        macros_.ClearMacroTable(0);
        for (int cpu = 0; cpu < static_cast<int>(std::size(kCpuNames)); ++cpu)
            DefineNumber(macros_, kCpuNames[cpu], cpu);
        // The value is itself a macro name, so TARGETCPU expands on to K77 and then 1.
        if (const char* name = TargetCpuName(sources_.TargetCpuWord())) macros_.DefineMacro("TARGETCPU", name);
    }
    macros_.DefineMacro("NO_BIOS", sources_.IncludeBiosActive() ? "0" : "1");
    macros_.DefineMacro("DEBUG_RST", sources_.CommandModeWord() == 1 ? "0" : "1");
    macros_.DefineMacro("_TARGETLESS_COMPILE_", sources_.TargetlessBuildActive() ? "1" : "0");
}

void PredefinedMacros::UpdatePositionMacros(int lineOnly, int line, int fileFlag) {
    if (lineOnly) {
        macros_.SetNumberMacro(lineMacro_, line);
        return;
    }
    if (!fileFlag) {
        // One clock reading serves both macros, so they cannot disagree across midnight.
        const std::tm now = clock_.LocalTime();
        macros_.SetMacro("__DATE__", TimeText("%b %d %Y", now).c_str());
        macros_.SetMacro("__TIME__", TimeText("%H:%M:%S", now).c_str());
    }
    // Stays empty when no file is current, which makes __FILE__ an empty literal.
    std::string name;
    if (!fileFlag)
        name = sources_.MainSourcePath();
    else if (const filenm_rec* file = diagnostics_.CurrentCompiledFile())
        name = file->name;
    macros_.SetMacro("__FILE__", QuotedFileName(name).c_str());
}
