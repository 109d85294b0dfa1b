// The sections of the project file: each key's reader with its default and
// text limit, each writer with its key order, and the factory values.
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "fixed_text.h"
#include "projects.h"

namespace {

// Section names are shared by the readers, the writers and the factory table, so a change here
// moves all three together, and a project file holding the former name is then read as if the
// section were missing.
constexpr const char* kComm = "COMM";
constexpr const char* kCompilerOptions = "Compiler Options";
constexpr const char* kDebugOptions = "Debug Options";
constexpr const char* kIncludeRst = "Include RST 28";
constexpr const char* kIncludeBios = "Include BIOS";
constexpr const char* kTargetless = "Targetless Compile";
constexpr const char* kOutputFile = "Output File";
constexpr const char* kFiles = "Velmora Files";
constexpr const char* kDefines = "DEFINES";

// Buffer sizes of the texts read (the longest text kept plus its terminator).
constexpr std::size_t kLimitText = 16;
constexpr std::size_t kPathText = kMaxPathText + 1;
constexpr std::size_t kBoardNameText = 256;
constexpr std::size_t kDefinesText = 4096;

// The board that the factory project describes.
constexpr int32_t kFactoryBoardId = 0x0101;
constexpr int32_t kFactoryCpuId = 2000;
constexpr const char* kFactoryCrystalMHz = "29.4912";
constexpr int32_t kFactoryRamKBytes = 128;
constexpr int32_t kFactoryFlashKBytes = 256;
constexpr const char* kFactoryBoardName = "Tarvex 2000 board, 29.4912 MHz, 128K RAM, 256K flash";

// Reduces a number to 0 or 1, so a hand-edited "Optimize For Size=7" loads as 1.
uint8_t Flag(int32_t value) { return value != 0 ? 1 : 0; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Turns a warning level back into the letter stored in the file. A level outside 0 to 2 has no
// letter, so the previous one stays.
char LetterOfWarningLevel(int16_t warn, char previous) {
    switch (warn) {
        case 0: return 'N';
        case 1: return 'S';
        case 2: return 'A';
        default: return previous;
    }
}

}  // namespace

// Fills the staged values in module_.Loaded and leaves the live communication settings alone. The
// number after each key is the value used when the key is missing.
void TVLProject::ReadComm() {
    LoadedProjectValues& staged = module_.Loaded;
    CommSettings& comm = staged.Comm;
    comm.Port = ReadInt(kComm, "port", 1);
    // The limit is the size of the target field, so the text read fits it with its terminator.
    CopyFixedText(comm.PortDevice, ReadText(kComm, "port device", "", sizeof comm.PortDevice));
    staged.ColdLoaderBaud = ReadInt(kComm, "coldload baud", 2400);
    staged.PilotBiosBaud = ReadInt(kComm, "pilot baud", 57600);
    staged.BiosBaud = ReadInt(kComm, "bios baud", 115200);
    // The current rate is not stored in the file; it starts as the BIOS rate, so "bios baud=38400"
    // sets both.
    comm.CurrentBaudRate = staged.BiosBaud;
    // Two values are possible: 2 stays 2, and any other number, such as 1 or 3, becomes 0. A saved
    // 0 therefore loads as 0 again.
    comm.StopBits = ReadInt(kComm, "stop bits", 2) == 2 ? 2 : 0;
    comm.UseTcp = ReadInt(kComm, "use TCP", 0);
    comm.TcpPort = static_cast<uint16_t>(ReadInt(kComm, "TCP Port", 4244));
    CopyFixedText(comm.TcpName, ReadText(kComm, "TCP Name", "", sizeof comm.TcpName));
    CopyFixedText(comm.NetworkAddress,
                  ReadText(kComm, "Net Address", "", sizeof comm.NetworkAddress));
    comm.SerialResponseTimeout = ReadInt(kComm, "Serial Response Timeout", 100);
    comm.EthernetResponseTimeout = ReadInt(kComm, "Ethernet Response Timeout", 8000);
    comm.SerialRetryCount = ReadInt(kComm, "Serial Retry Count", 10);
    comm.EthernetRetryCount = ReadInt(kComm, "Ethernet Retry Count", 0);
    comm.SerialPollInterval = ReadInt(kComm, "Serial Poll Interval", 3000);
    comm.EthernetPollInterval = ReadInt(kComm, "Ethernet Poll Interval", 30000);
    comm.VerifyDsr = ReadInt(kComm, "Verify DSR", 1);
}

// Saves what is in use now, taken from the communication object, not the staged values that
// ReadComm filled. The factory project returns early, before anything is written.
void TVLProject::WriteComm() {
    if (IsFactoryProject()) return;
    WriteSeries series(*this);
    const CommSettings& comm = environment_.communication.GetCommSettings();
    const LoaderBaudRates& baud = environment_.communication.GetLoaderBaudRates();
    WriteNumber(kComm, "port", comm.Port);
    Write(kComm, "port device", FixedText(comm.PortDevice));
    WriteNumber(kComm, "coldload baud", baud.ColdLoader);
    WriteNumber(kComm, "pilot baud", baud.PilotBios);
    WriteNumber(kComm, "bios baud", baud.Bios);
    WriteNumber(kComm, "stop bits", comm.StopBits);
    WriteNumber(kComm, "use TCP", comm.UseTcp);
    WriteNumber(kComm, "TCP Port", comm.TcpPort);
    WriteNumber(kComm, "Serial Response Timeout", comm.SerialResponseTimeout);
    WriteNumber(kComm, "Ethernet Response Timeout", comm.EthernetResponseTimeout);
    WriteNumber(kComm, "Serial Retry Count", comm.SerialRetryCount);
    WriteNumber(kComm, "Ethernet Retry Count", comm.EthernetRetryCount);
    Write(kComm, "TCP Name", FixedText(comm.TcpName));
    Write(kComm, "Net Address", FixedText(comm.NetworkAddress));
    WriteNumber(kComm, "Serial Poll Interval", comm.SerialPollInterval);
    WriteNumber(kComm, "Ethernet Poll Interval", comm.EthernetPollInterval);
    WriteNumber(kComm, "Verify DSR", comm.VerifyDsr);
}

// The limits stay texts at this stage, both in the project and in the staged values, so a text
// without a number can still be told from a real one later.
void TVLProject::ReadMessageLimits() {
    MaxErrorsText = ReadText(kCompilerOptions, "Max Errors Shown", "10", kLimitText);
    MaxWarningsText = ReadText(kCompilerOptions, "Max Warnings Shown", "10", kLimitText);
    module_.Loaded.MaxErrorsText = MaxErrorsText;
    module_.Loaded.MaxWarningsText = MaxWarningsText;
}

// The file holds one warning limit while the front end has two. Their sum is written: halves of 3
// and 4 give 7, which loads as 3 and 4 again.
void TVLProject::WriteMessageLimits() {
    const FrontEndSettings& limits = environment_.frontEnd;
    WriteNumber(kCompilerOptions, "Max Errors Shown", static_cast<int16_t>(limits.MaxErrors));
    WriteNumber(kCompilerOptions, "Max Warnings Shown",
                static_cast<int16_t>(limits.MaxSeriousWarnings) +
                    static_cast<int16_t>(limits.MaxTrivialWarnings));
}

void TVLProject::ReadCompilerOptions() {
    LoadedProjectValues& staged = module_.Loaded;
    // A limit of 2 leaves room for one letter and the terminator. c_str()[0] is valid for an empty
    // text too and then gives the zero character.
    staged.WarningLetter = ReadText(kCompilerOptions, "All Serious None", "A", 2).c_str()[0];
    staged.RtcIndices = Flag(ReadInt(kCompilerOptions, "RTC Indices", 1));
    staged.RtcPointers = Flag(ReadInt(kCompilerOptions, "RTC Pointers", 1));
    staged.OptimizeForSize = Flag(ReadInt(kCompilerOptions, "Optimize For Size", 0));
    staged.Prototypes = Flag(ReadInt(kCompilerOptions, "Prototypes", 1));
    staged.Demotion = Flag(ReadInt(kCompilerOptions, "Demotion", 1));
    staged.Pointers = Flag(ReadInt(kCompilerOptions, "Pointers", 1));
}

// Saves the compiler's current options and then, through the helpers at the end, message limits,
// RAM and watch settings and the file names, which share this save. Those helpers make no factory
// test themselves; the one on entry covers them here.
void TVLProject::WriteCompilerOptions() {
    if (IsFactoryProject()) return;
    WriteSeries series(*this);
    const CompilerOptions options = environment_.compiler.GetCompilerOptions();
    // A reference, so the letter written is also kept in the staged values and is the fallback at
    // the next save for a level without a letter.
    char& letter = module_.Loaded.WarningLetter;
    letter = LetterOfWarningLevel(options.warn, letter);
    Write(kCompilerOptions, "All Serious None", std::string(1, letter).c_str());
    // The options are signed 16-bit values; the cast writes them as unsigned, so -1 would appear
    // as 65535.
    auto writeUnsigned = [this](const char* key, int16_t value) {
        WriteNumber(kCompilerOptions, key, static_cast<uint16_t>(value));
    };
    writeUnsigned("RTC Indices", options.index);
    writeUnsigned("RTC Pointers", options.ptr);
    writeUnsigned("Optimize For Size", options.size);
    writeUnsigned("Prototypes", options.typeChecks.tcprot);
    writeUnsigned("Demotion", options.typeChecks.tcdmtn);
    writeUnsigned("Pointers", options.typeChecks.tcptr);
    WriteMessageLimits();
    WriteInRam();
    WriteRestrictWatch();
    WriteFiles();
}

void TVLProject::ReadInRam() {
    module_.Loaded.InRam = Flag(ReadInt(kCompilerOptions, "In RAM", 0));
}

void TVLProject::WriteInRam() {
    WriteNumber(kCompilerOptions, "In RAM", static_cast<uint16_t>(environment_.options.InRam));
}

void TVLProject::ReadRestrictWatch() {
    module_.Loaded.RestrictWatch = Flag(ReadInt(kCompilerOptions, "Restrict Watch Expressions", 0));
}

void TVLProject::WriteRestrictWatch() {
    WriteNumber(kCompilerOptions, "Restrict Watch Expressions",
                environment_.options.RestrictWatchExpressions);
}

// Writes straight into the live options instead of the staged values, so the settings read here
// replace the old ones at once.
void TVLProject::ReadDebugOptions() {
    ProjectOptions& options = environment_.options;
    options.EnableBreakpoints = Flag(ReadInt(kDebugOptions, "Enable Breakpoints", 1));
    options.EnableAsmSingleStep =
        Flag(ReadInt(kDebugOptions, "Enable Instruction Level Single Step", 1));
    options.EnableWatchExpressions = Flag(ReadInt(kDebugOptions, "Enable Watch Expressions", 1));
    // Numbers outside 0 to 65535 wrap in the cast; -1 becomes 65535.
    options.MaxBreakpoints = static_cast<uint16_t>(ReadInt(kDebugOptions, "Max Breakpoints", 32));
    options.MaxWatchExpressions =
        static_cast<uint16_t>(ReadInt(kDebugOptions, "Max Watch Expressions", 8));
}

void TVLProject::WriteDebugOptions() {
    WriteSeries series(*this);
    const ProjectOptions& options = environment_.options;
    WriteNumber(kDebugOptions, "Enable Breakpoints", options.EnableBreakpoints);
    WriteNumber(kDebugOptions, "Enable Instruction Level Single Step", options.EnableAsmSingleStep);
    WriteNumber(kDebugOptions, "Enable Watch Expressions", options.EnableWatchExpressions);
    WriteNumber(kDebugOptions, "Max Breakpoints", options.MaxBreakpoints);
    WriteNumber(kDebugOptions, "Max Watch Expressions", options.MaxWatchExpressions);
}

void TVLProject::ReadIncludeRst() {
    module_.Loaded.IncludeRst = Flag(ReadInt(kIncludeRst, "Include RST", 1));
}

void TVLProject::WriteIncludeRst() {
    if (IsFactoryProject()) return;
    WriteNumber(kIncludeRst, "Include RST", environment_.options.IncludeRst);
}

// A file without the key loads 0, although WriteFactoryDefaults writes 1: a missing key and a
// factory file mean different things here.
void TVLProject::ReadIncludeBios() {
    module_.Loaded.IncludeBios = Flag(ReadInt(kIncludeBios, "Include BIOS", 0));
}

void TVLProject::WriteIncludeBios() {
    if (IsFactoryProject()) return;
    WriteNumber(kIncludeBios, "Include BIOS", environment_.options.IncludeBios);
}

// The section is written for the standard-output window but never read back:
// loading leaves the window's log settings as they are.
void TVLProject::ReadOutputFile() {}

void TVLProject::WriteOutputFile() {
    if (IsFactoryProject()) return;
    WriteSeries series(*this);
    const StdioSettings& stdio = environment_.stdio;
    WriteNumber(kOutputFile, "Auto open STDIO", stdio.AutoOpen);
    WriteNumber(kOutputFile, "Log STDIO", stdio.LogToFile);
    WriteNumber(kOutputFile, "Append", stdio.AppendToLog);
    Write(kOutputFile, "Output File Name", stdio.LogFileName);
}

// The two switches go directly into the live options, while the five texts are kept twice: as read
// in the project's own fields, and in the staged values for later use.
void TVLProject::ReadFiles() {
    ProjectOptions& options = environment_.options;
    options.UseLibFile = Flag(ReadInt(kFiles, "Use Lib File", 0));
    options.UseBiosFile = Flag(ReadInt(kFiles, "Use BIOS File", 0));
    LibFileText = ReadText(kFiles, "LIB File", "", kPathText);
    BiosFileText = ReadText(kFiles, "BIOS File", "", kPathText);
    TtiFileText = ReadText(kFiles, "TTI File", "", kPathText);
    ColdLoaderFileText = ReadText(kFiles, "Cold Loader File", "", kPathText);
    PilotBiosFileText = ReadText(kFiles, "Pilot BIOS File", "", kPathText);

    LoadedProjectValues& staged = module_.Loaded;
    staged.LibFileText = LibFileText;
    staged.BiosFileText = BiosFileText;
    staged.TtiFileText = TtiFileText;
    // An empty name is replaced in the staged value only; ColdLoaderFileText itself stays empty.
    // The same holds for the pilot name on the next line.
    staged.ColdLoaderFileText = ColdLoaderFileText.empty() ? kDefaultColdLoaderFile : ColdLoaderFileText;
    staged.PilotBiosFileText = PilotBiosFileText.empty() ? kDefaultPilotBiosFile : PilotBiosFileText;
}

// Four names come from the environment's file settings, so a built-in name put in for an empty one
// is written out in full.
void TVLProject::WriteFiles() {
    const ProjectOptions& options = environment_.options;
    const EnvironmentFileSettings& files = environment_.files;
    WriteNumber(kFiles, "Use Lib File", options.UseLibFile);
    WriteNumber(kFiles, "Use BIOS File", options.UseBiosFile);
    Write(kFiles, "LIB File", files.LibraryDirectoryFileName);
    Write(kFiles, "BIOS File", files.BiosFileName);
    // The TTI name comes from the project's own text, as it was read.
    Write(kFiles, "TTI File", TtiFileText);
    Write(kFiles, "Cold Loader File", files.ColdLoaderFileName);
    Write(kFiles, "Pilot BIOS File", files.PilotBiosFileName);
}

// Stores the line alone. DefinePairs and DefineList do not change until ParseDefinesText and
// RebuildDefineList run.
void TVLProject::ReadDefines() { DefinesText = ReadText(kDefines, "Defines", "", kDefinesText); }

void TVLProject::WriteDefines() {
    if (IsFactoryProject()) return;
    Write(kDefines, "Defines", DefinesText);
}

// Collects the five numbers as texts and joins them with ":" so that ParseTargetlessParameters
// does the conversion, for example "0x0101:2000:29.4912:128:256". The defaults are valid numbers
// equal to zero, so a missing section clears the live record instead of leaving the former board
// in it.
void TVLProject::ReadTargetless() {
    const std::string boardId = ReadText(kTargetless, "Board ID", "0x0000", kLimitText);
    const std::string cpuId = ReadText(kTargetless, "CPU ID", "0000", kLimitText);
    const std::string crystal = ReadText(kTargetless, "Crystal Speed MHz", "0.0000", kLimitText);
    const std::string ram = ReadText(kTargetless, "RAM Size KBytes", "0", kLimitText);
    const std::string flash = ReadText(kTargetless, "Flash Size KBytes", "0", kLimitText);
    TargetlessBoardConfig& record = environment_.targetless;
    CopyFixedText(record.BoardName, ReadText(kTargetless, "Description", "", kBoardNameText));
    (void)ParseTargetlessParameters(boardId + ":" + cpuId + ":" + crystal + ":" + ram + ":" + flash,
                                    record);
}

void TVLProject::WriteTargetless() {
    WriteSeries series(*this);
    const TargetlessBoardConfig& record = environment_.targetless;
    // Board IDs are read as hexadecimal, with or without 0x; four digits and the prefix make the
    // written form plain, 257 coming out as 0x0101.
    Write(kTargetless, "Board ID", Format("0x%04x", static_cast<unsigned>(record.BoardId)));
    WriteNumber(kTargetless, "CPU ID", record.CpuId);
    // Four decimals resolve 100 Hz: 29491200 is written as 29.4912.
    Write(kTargetless, "Crystal Speed MHz",
          Format("%.4Lf", static_cast<long double>(record.CrystalHz) * 0.000001L));
    WriteNumber(kTargetless, "RAM Size KBytes", record.RamKBytes);
    WriteNumber(kTargetless, "Flash Size KBytes", record.FlashKBytes);
    Write(kTargetless, "Description", FixedText(record.BoardName));
}

namespace {

// A number read from the text at the position, or nothing when no character
// was taken; the position moves past what was taken.
std::optional<long> TakeInteger(const char*& at, int base) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(at, &end, base);
    if (end == at) return std::nullopt;
    at = end;
    return value;
}

int32_t HertzOfMegahertz(long double megahertz) {
    // Long double keeps 64 bits of mantissa: 29.4912 MHz must give 29491200
    // Hz, which a double product truncates to one below.
    long double hertz = std::trunc(megahertz * 1000000.0L);
    // NaN is caught first, because it fails both comparisons below and would reach the cast.
    if (std::isnan(hertz)) return 0;
    // Casting a value outside the int32_t range is undefined, so such values are held at the
    // limits: 1e30 MHz gives INT32_MAX.
    if (hertz >= 2147483647.0L) return INT32_MAX;
    if (hertz <= -2147483648.0L) return INT32_MIN;
    return static_cast<int32_t>(hertz);
}

bool FieldMissing(const char* name) {
    std::printf("TTI PARAMETERS ERROR: %s\n", name);
    std::fflush(stdout);
    return false;
}

// Moves past the one separator character, never past the text's end.
void SkipSeparator(const char*& at) {
    // At the end the pointer stays on the terminator, and the next number is then found missing:
    // "257" alone fails at cpuId. The character skipped is not compared with ":".
    if (*at) ++at;
}

}  // namespace

// Reads board, CPU, crystal, RAM and flash in that order and stops at the first missing number.
// Each field is stored before its test, so the missing one becomes 0, the ones before it hold new
// values and the ones after it keep what they had: "zz:1:2:3:4" changes BoardId alone.
bool ParseTargetlessParameters(const std::string& text, TargetlessBoardConfig& record) {
    const char* at = text.c_str();
    std::optional<long> board = TakeInteger(at, 16);
    record.BoardId = static_cast<int32_t>(board.value_or(0));
    if (!board) return FieldMissing("boardType");

    SkipSeparator(at);
    std::optional<long> cpu = TakeInteger(at, 10);
    record.CpuId = static_cast<int32_t>(cpu.value_or(0));
    if (!cpu) return FieldMissing("cpuId");

    SkipSeparator(at);
    char* end = nullptr;
    long double megahertz = std::strtold(at, &end);
    const bool crystalTaken = end != at;
    record.CrystalHz = crystalTaken ? HertzOfMegahertz(megahertz) : 0;
    if (!crystalTaken) return FieldMissing("crystalSpeed");
    at = end;

    SkipSeparator(at);
    std::optional<long> ram = TakeInteger(at, 10);
    record.RamKBytes = static_cast<int32_t>(ram.value_or(0));
    if (!ram) return FieldMissing("ramSize");

    SkipSeparator(at);
    std::optional<long> flash = TakeInteger(at, 10);
    record.FlashKBytes = static_cast<int32_t>(flash.value_or(0));
    if (!flash) return FieldMissing("flashSize");
    return true;
}

// Writes the starting values of a new project, going through the table in order. A test compares
// the resulting file as a whole with a stored one, so the order and spelling of the entries matter
// as much as their values.
void TVLProject::WriteFactoryDefaults() {
    WriteSeries series(*this);
    const struct {
        const char* section;
        const char* key;
        // A string rather than a pointer, because some values are built by Format or
        // std::to_string and must outlive the expression that made them.
        std::string value;
    } entries[] = {
        {kComm, "port", "1"},
        {kComm, "coldload baud", "2400"},
        {kComm, "pilot baud", "57600"},
        {kComm, "bios baud", "115200"},
        {kComm, "stop bits", "2"},
        {kComm, "use TCP", "0"},
        {kComm, "TCP Port", "4244"},
        {kComm, "TCP Name", ""},
        {kComm, "Net Address", ""},
        {kComm, "Serial Response Timeout", "100"},
        {kComm, "Ethernet Response Timeout", "8000"},
        {kComm, "Serial Retry Count", "10"},
        {kComm, "Ethernet Retry Count", "0"},
        {kComm, "Serial Poll Interval", "3000"},
        {kComm, "Ethernet Poll Interval", "30000"},
        {kComm, "Verify DSR", "1"},
        {kCompilerOptions, "Max Errors Shown", "10"},
        {kCompilerOptions, "Max Warnings Shown", "10"},
        {kCompilerOptions, "All Serious None", "A"},
        {kCompilerOptions, "RTC Indices", "1"},
        {kCompilerOptions, "RTC Pointers", "1"},
        {kCompilerOptions, "Optimize For Size", "0"},
        {kCompilerOptions, "Prototypes", "1"},
        {kCompilerOptions, "Demotion", "1"},
        {kCompilerOptions, "Pointers", "1"},
        {kCompilerOptions, "In RAM", "0"},
        {kCompilerOptions, "Restrict Watch Expressions", "0"},
        {kDebugOptions, "Enable Breakpoints", "1"},
        {kDebugOptions, "Enable Instruction Level Single Step", "1"},
        {kDebugOptions, "Enable Watch Expressions", "1"},
        {kDebugOptions, "Max Breakpoints", "32"},
        {kDebugOptions, "Max Watch Expressions", "8"},
        {kIncludeRst, "Include RST", "1"},
        {kIncludeBios, "Include BIOS", "1"},
        {kTargetless, "Board ID", Format("0x%04x", static_cast<unsigned>(kFactoryBoardId))},
        {kTargetless, "CPU ID", std::to_string(kFactoryCpuId)},
        {kTargetless, "Crystal Speed MHz", kFactoryCrystalMHz},
        {kTargetless, "RAM Size KBytes", std::to_string(kFactoryRamKBytes)},
        {kTargetless, "Flash Size KBytes", std::to_string(kFactoryFlashKBytes)},
        {kTargetless, "Description", kFactoryBoardName},
        {kOutputFile, "Auto open STDIO", "1"},
        {kOutputFile, "Append", "0"},
        {kOutputFile, "Log STDIO", "0"},
        {kOutputFile, "Output File Name", "VL.OUT"},
        {kFiles, "Use Lib File", "0"},
        {kFiles, "Use BIOS File", "0"},
        {kFiles, "LIB File", ""},
        {kFiles, "BIOS File", ""},
        {kDefines, "Defines", ""},
        {kFiles, "Cold Loader File", kDefaultColdLoaderFile},
        {kFiles, "Pilot BIOS File", kDefaultPilotBiosFile},
    };
    for (const auto& entry : entries) Write(entry.section, entry.key, entry.value);
}
