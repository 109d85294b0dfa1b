/*
 * Holds the environment's settings in memory and carries them between a store of named sections
 * and the objects that use them. Some values live in IdeSettings itself; others are read straight
 * into, and saved straight from, the front end, link, stdio and file settings reached through
 * targets_. Reset gives the start values, LoadSettings reads over them section by section, and
 * SaveSettings writes the sections and flushes the store. Every access goes through
 * OpenSettingsKey and the small typed readers and writers, which treat a section that can't be
 * opened as one without values. Loading must follow Reset, because many reads use the member's
 * present value as their default.
 */
#include "ide_settings.h"

#include <algorithm>
#include <cstdio>

#include "message_ids.h"
#include "resources.h"

namespace vl {
namespace {

// A size with the terminator counted, as ReadSettingString expects, so a stored path may have up
// to 259 characters.
constexpr std::size_t kPathSize = 260;

struct WindowSectionEntry {
    WindowKind kind;
    const char* section;
};

// Each row names its kind, so the order of the rows doesn't matter. A kind added without a row
// would leave an entry with a null section name, which the loops over this table would then use.
constexpr WindowSectionEntry kWindowSections[kWindowKindCount] = {
    {WindowKind::Editor, "Velmora Editor"},
    {WindowKind::Stdio, "Velmora Stdio Window"},
    {WindowKind::Message, "Velmora Message Window"},
    {WindowKind::Watch, "Velmora Watch Window"},
    {WindowKind::Assembly, "Velmora Assembly Window"},
    {WindowKind::Dump, "Velmora Dump Window"},
    {WindowKind::Register, "Velmora Register Window"},
    {WindowKind::Stack, "Velmora Stack Window"},
    {WindowKind::LibraryLookup, "Velmora Library Lookup Window"},
    {WindowKind::ErrorEditor, "Velmora Error Editor"},
    {WindowKind::DebugEditor, "Velmora Debug Editor"},
};

// Unlike the table above, this one is used by position: entry i belongs to placements[i], so the
// order must stay that of the placement kinds. The sections are shared with the fonts and colours
// of the same windows, which works because the value names differ.
constexpr const char* kPlacementSections[kPlacementKindCount] = {
    "Velmora Message Window", "Velmora Watch Window", "Velmora Stdio Window",
    "Velmora Assembly Window", "Velmora Dump Window", "Velmora Register Window",
    "Velmora Stack Window", "Velmora Error Editor", "Velmora Debug Editor",
};

// Indexed by the value of HistoryKind, so the order must follow that enum. The names are part of
// the stored value names: changing one loses the lists already saved under it.
constexpr const char* kHistoryNames[kHistoryKindCount] = {"Find", "Replace", "Dump", "File", "Dasm"};

// The extra colours of the two window kinds that have them, with their start values.
struct ExtraColour {
    const char* name;
    uint32_t start;
};
// The position in these tables is also the index into WindowLook::extras, for start values,
// loading and saving alike.
constexpr ExtraColour kMessageExtras[] = {
    {"Current Message Fg", Rgb(0, 255, 0)}, {"Current Message Bg", Rgb(255, 0, 0)}};
constexpr ExtraColour kDebugEditorExtras[] = {
    {"Execution Cursor Fg", Rgb(255, 0, 0)}, {"Execution Cursor Bg", Rgb(0, 255, 0)},
    {"Breakpoint Fg", Rgb(0, 0, 255)}, {"Breakpoint Bg", Rgb(255, 0, 0)}};

// Gives an empty list for a kind without extra colours, so callers can loop over the result
// without asking for the kind.
std::vector<ExtraColour> ExtrasOf(WindowKind kind) {
    if (kind == WindowKind::Message) return {std::begin(kMessageExtras), std::end(kMessageExtras)};
    if (kind == WindowKind::DebugEditor) return {std::begin(kDebugEditorExtras), std::end(kDebugEditorExtras)};
    return {};
}

// For Find this makes "Number of Find Strings"; the text itself is stored under "Find Strings".
std::string HistoryCountName(HistoryKind kind) {
    return std::string("Number of ") + kHistoryNames[static_cast<int>(kind)] + " Strings";
}
std::string HistoryTextName(HistoryKind kind) {
    return std::string(kHistoryNames[static_cast<int>(kind)]) + " Strings";
}

// Defaults the settings give with "\" are kept with "/"; a stored "\" is
// taken as it stands (file access accepts both).
std::string ProgramFile(const SettingsContext& context, const char* relative) {
    // The two parts are joined without a separator, so programDirectory has to end with one.
    return context.programDirectory + relative;
}

}  // namespace


// Writes the lowest byte first, so a colour value of 0x0000FF becomes "255,0,0". The word
// "Default" is written instead of the numbers, so a colour kept under a set useDefault is not
// stored.
std::string FormatColorSetting(const ColorSetting& setting) {
    if (setting.useDefault) return "Default";
    char text[40];
    std::snprintf(text, sizeof text, "%d,%d,%d", static_cast<int>(setting.color & 0xFF),
                  static_cast<int>((setting.color >> 8) & 0xFF), static_cast<int>((setting.color >> 16) & 0xFF));
    return text;
}

// Returns no colour unless three numbers separated by commas are found at the start. That is how
// "Default" and an empty text are recognised: neither begins with a number.
std::optional<uint32_t> ParseColorText(std::string_view text) {
    std::string copy(text);
    int red = 0, green = 0, blue = 0;
    if (std::sscanf(copy.c_str(), "%d,%d,%d", &red, &green, &blue) != 3) return std::nullopt;
    // Each number keeps its low eight bits, so 256 becomes 0. Text after the third number is
    // ignored.
    return Rgb(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
}

// Takes at most count entries: "a,b,c" with a count of 2 gives "a" and "b". Empty entries between
// commas are kept, so "a,,b" with 3 gives "a", "" and "b". An empty text gives no entries, not one
// empty entry.
std::vector<std::string> SplitHistory(std::string_view text, int count) {
    std::vector<std::string> entries;
    if (text.empty()) return entries;
    std::size_t start = 0;
    while (static_cast<int>(entries.size()) < count) {
        std::size_t comma = text.find(',', start);
        std::string_view entry = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        entries.emplace_back(entry.substr(0, kHistoryTextLength));
        if (comma == std::string_view::npos) break;
        // After a trailing comma start equals the length of the text, which substr still accepts;
        // the next round then adds an empty entry if count allows it.
        start = comma + 1;
    }
    return entries;
}

IdeSettings::IdeSettings(SettingsTargets targets, SettingsContext context)
    : targets_(targets), context_(std::move(context)) {
    // Needs context_ already in place, since the distribution name and the document paths are
    // built from it.
    Reset();
}

// Sets the values held in this object; the front end, link, stdio and file settings in targets_
// are left as they are.
void IdeSettings::Reset() {
    resourceModule = "ENGLISH.DLL";
    toolBarOn = show32BitRegs = verboseDisassembly = 1;
    zoomed = 1;
    left = 0, top = 0, right = 640, bottom = 480;
    factoryProject = "factory.vlp";
    defaultProject = "default.vlp";
    helpFile = "help/vlw.html";
    helpIRFile = "help/vl_asm.html";
    distribution = "Velmora Dist. " + context_.versionKey;
    defaultURL = ProgramFile(context_, "docs/default.htm");
    defaultKeywordURL = ProgramFile(context_, "docs/vl/9keyword.htm");
    defaultFunctionURL = ProgramFile(context_, "docs/vl/11functn.htm");
    defaultOperatorURL = ProgramFile(context_, "docs/vl/10operat.htm");
    ndm = 0;
    toolHelpTimer = 1;
    enableTCP = 1;
    tcpDownloadOnly = 0;
    // Counts one more than the stored "Max Rows", which would be 31 for this value.
    maxRows = 32;
    zeroPadBinFile = true;
    precompile = "precomp.c";
    rootCodeTop.clear(), xmemCodeTop.clear(), rootDataBottom.clear(), xmemDataBottom.clear();
    tabs = 3;
    autoIndent = removeTrailingWhitespace = 1;
    caseSensitiveSearch = 0, searchFromCursor = 1, noPromptReplace = 0;
    startLocation.clear();
    customColors.fill(kWhite);
    for (auto& history : histories) history.clear();
    for (int i = 0; i < kWindowKindCount; ++i) {
        looks[i] = WindowLook{};
        auto extras = ExtrasOf(static_cast<WindowKind>(i));
        // The 1 marks the colour as default; the start colour is kept beside the flag and survives
        // a load that finds no colour text.
        for (std::size_t e = 0; e < extras.size(); ++e) looks[i].extras[e] = ColorSetting{1, extras[e].start};
    }
    placements.fill(WindowPlacementRecord(0));
}

// ---- keys and typed values ----

std::optional<RegistryStore::Key> IdeSettings::OpenSettingsKey(std::string_view section) {
    // The section is a string_view and need not end in a zero, hence the length given to the
    // format. A path longer than the buffer is cut by snprintf.
    char path[512];
    std::snprintf(path, sizeof path, "%s%s\\%.*s", kSettingsRoot, context_.versionKey.c_str(),
                  static_cast<int>(section.size()), section.data());
    // Creates the section when it doesn't exist, so reading a setting may also leave an empty
    // section behind.
    return targets_.store.CreateKey(path);
}

// The size counts a terminator, as for a character buffer: with 9, a stored text of 8 characters
// is returned and one of 9 gives the default. The default is treated differently, being cut to fit
// instead of refused. A size of 0 gives an empty text.
std::string IdeSettings::ReadSettingString(const Key& key, std::string_view name, std::size_t size,
                                           std::string_view defaultText) const {
    if (!key) return std::string(defaultText.substr(0, size ? size - 1 : 0));
    auto text = targets_.store.ReadText(*key, name);
    // A text that does not fit the buffer (with its terminator) reads as the default.
    if (!text || text->size() >= size) return std::string(defaultText.substr(0, size ? size - 1 : 0));
    return *text;
}

void IdeSettings::WriteSettingString(const Key& key, std::string_view name, std::string_view text) {
    if (key) targets_.store.WriteText(*key, name, text);
}

// The store holds unsigned 32-bit numbers. The cast brings back negative values: -1 is written as
// 0xFFFFFFFF and read as -1 again.
int32_t IdeSettings::ReadSettingNumber(const Key& key, std::string_view name, int32_t defaultValue) const {
    if (!key) return defaultValue;
    auto number = targets_.store.ReadNumber(*key, name);
    return number ? static_cast<int32_t>(*number) : defaultValue;
}

void IdeSettings::WriteSettingNumber(const Key& key, std::string_view name, int32_t value) {
    if (key) targets_.store.WriteNumber(*key, name, static_cast<uint32_t>(value));
}

// ---- encodings ----

void IdeSettings::ReadFontSetting(std::string_view section, FontSetting& font) {
    Key key = OpenSettingsKey(section);
    const int dpi = context_.screenDpi;
    font = FontSetting{};
    int32_t points = ReadSettingNumber(key, "Font Height", 0);
    // The file holds points, the font a negative pixel height. Adding 71 before dividing by 72
    // rounds up: 10 points at 96 dpi give 1031 / -72 = -14. Writing turns this into 1008 / 96 = 10
    // points again, whereas a height of -13 would come back as 9 and the font would shrink with
    // each load and save.
    font.height = static_cast<int32_t>((static_cast<int64_t>(dpi) * points + 71) / -72);
    font.faceName = ReadSettingString(key, "Font Name", 32, "Courier New");
    font.weight = ReadSettingNumber(key, "Font Weight", 400);
    font.charSet = static_cast<uint8_t>(ReadSettingNumber(key, "Character Set", 1));
    font.pitchAndFamily = 1;  // fixed pitch
}

// The reverse of ReadFontSetting's height rule, with the division dropping the fraction. The
// character set is not written, so a stored one stays as it was.
void IdeSettings::WriteFontSetting(std::string_view section, const FontSetting& font) {
    Key key = OpenSettingsKey(section);
    // The resolution is a divisor here, so a value of zero or less is replaced by 96.
    const int dpi = context_.screenDpi > 0 ? context_.screenDpi : 96;
    WriteSettingNumber(key, "Font Height", static_cast<int32_t>(static_cast<int64_t>(font.height) * -72 / dpi));
    WriteSettingString(key, "Font Name", font.faceName);
    WriteSettingNumber(key, "Font Weight", font.weight);
}

// Changes only what the file supplies, so the caller's record serves as the default.
void IdeSettings::ReadPlacementSetting(std::string_view section, WindowPlacementRecord& record) {
    Key key = OpenSettingsKey(section);
    PlacementRect rect{ReadSettingNumber(key, "Left", 0), ReadSettingNumber(key, "Top", 0),
                       ReadSettingNumber(key, "Right", 0), ReadSettingNumber(key, "Bottom", 0)};
    // Missing numbers read as 0, so a section without a rectangle gives equal edges and fails this
    // test; the record then keeps its position and state. A rectangle with no width or no height
    // is passed over in the same way.
    if (rect.left != rect.right && rect.top != rect.bottom) {
        record.normalPosition = rect;
        record.state = kPlacementRectangleOnly;
    }
    // Any nonzero number counts as open and is kept as 1.
    record.open = static_cast<uint8_t>(ReadSettingNumber(key, "Open", record.open) != 0);
}

void IdeSettings::WritePlacementSetting(std::string_view section, const WindowPlacementRecord& record) {
    Key key = OpenSettingsKey(section);
    WriteSettingNumber(key, "Left", record.normalPosition.left);
    WriteSettingNumber(key, "Top", record.normalPosition.top);
    WriteSettingNumber(key, "Right", record.normalPosition.right);
    WriteSettingNumber(key, "Bottom", record.normalPosition.bottom);
    WriteSettingNumber(key, "Open", record.open);
}

void IdeSettings::ReadColorSetting(std::string_view section, std::string_view name, ColorSetting& setting) {
    Key key = OpenSettingsKey(section);
    // Set first and cleared only when a colour is found. On "Default", a missing value or
    // unreadable text, setting.color keeps its earlier value under the flag.
    setting.useDefault = 1;
    if (auto colour = ParseColorText(ReadSettingString(key, name, 81, "Default"))) {
        setting.color = *colour;
        setting.useDefault = 0;
    }
}

void IdeSettings::WriteColorSetting(std::string_view section, std::string_view name, const ColorSetting& setting) {
    WriteSettingString(OpenSettingsKey(section), name, FormatColorSetting(setting));
}

void IdeSettings::ReadCustomColors() {
    Key key = OpenSettingsKey("Velmora Environment");
    for (int i = 0; i < 16; ++i) {
        std::string name = "CustomColor" + std::to_string(i);
        // The empty default can't be parsed as a colour, so a missing entry becomes white, as does
        // one that isn't three numbers.
        customColors[i] = ParseColorText(ReadSettingString(key, name, 81, "")).value_or(kWhite);
    }
}

void IdeSettings::WriteCustomColors() {
    Key key = OpenSettingsKey("Velmora Environment");
    // These colours have no default state, so the flag is passed as 0 and numbers are written for
    // all sixteen.
    for (int i = 0; i < 16; ++i)
        WriteSettingString(key, "CustomColor" + std::to_string(i), FormatColorSetting({0, customColors[i]}));
}

// The old list is dropped before anything is read, so a missing, zero or negative count leaves the
// history empty.
void IdeSettings::ReadHistory(const Key& key, HistoryKind kind) {
    auto& list = History(kind);
    list.clear();
    int32_t count = ReadSettingNumber(key, HistoryCountName(kind), 0);
    if (count <= 0) return;
    // The text must fit count entries of 80 bytes (the commas included); a
    // longer one reads as empty. No buffer is sized by the stored count.
    const std::size_t limit = static_cast<std::size_t>(std::min<int64_t>(count, 1 << 20)) * 80 + 1;
    // For a count of 2 the limit is 161, which lets a text of up to 160 characters through.
    list = SplitHistory(ReadSettingString(key, HistoryTextName(kind), limit, ""), count);
}

// The entries are joined in list order with commas, the form SplitHistory takes apart; entries
// longer than kHistoryTextLength are cut here just as they are on reading.
void IdeSettings::WriteHistory(const Key& key, HistoryKind kind) {
    const auto& list = History(kind);
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) joined += ',';
        joined += list[i].substr(0, kHistoryTextLength);
    }
    WriteSettingString(key, HistoryTextName(kind), joined);
    // An empty joined text, from an empty list or from a single empty entry, is stored with a
    // count of 0. This agrees with SplitHistory, which makes no entries from an empty text.
    WriteSettingNumber(key, HistoryCountName(kind), joined.empty() ? 0 : static_cast<int32_t>(list.size()));
}

void IdeSettings::ReadHistoryLists() {
    Key key = OpenSettingsKey("Velmora Environment");
    for (HistoryKind kind : {HistoryKind::Find, HistoryKind::Replace, HistoryKind::Dump, HistoryKind::File,
                             HistoryKind::Dasm})
        ReadHistory(key, kind);
}

void IdeSettings::WriteHistoryLists() {
    Key key = OpenSettingsKey("Velmora Environment");
    for (HistoryKind kind : {HistoryKind::Find, HistoryKind::Replace, HistoryKind::File, HistoryKind::Dump,
                             HistoryKind::Dasm})
        WriteHistory(key, kind);
}

// ---- loading ----

void IdeSettings::ReadResourceModuleSetting() {
    // The present name is the default, so without a stored value the one from Reset, or from an
    // earlier load, remains.
    resourceModule = ReadSettingString(OpenSettingsKey("Velmora"), "Resource Module", kPathSize, resourceModule);
}

// Uses fixed defaults rather than the present values, so loading again after a value has gone from
// the file brings back the original.
void IdeSettings::LoadPersonality() {
    Key key = OpenSettingsKey("Velmora Personality");
    FrontEndSettings& frontEnd = targets_.frontEnd;
    factoryProject = ReadSettingString(key, "FactoryProject", kPathSize, "factory.vlp");
    defaultProject = ReadSettingString(key, "DefaultProject", kPathSize, "default.vlp");
    frontEnd.DefaultH = ReadSettingString(key, "DefaultH", kPathSize, "default.h");
    helpFile = ReadSettingString(key, "HelpFile", kPathSize, "help/vlw.html");
    helpIRFile = ReadSettingString(key, "HelpIRFile", kPathSize, "help/vl_asm.html");
    distribution = ReadSettingString(key, "Distribution", 64, "Velmora Dist. " + context_.versionKey);
    defaultURL = ReadSettingString(key, "DefaultURL", kPathSize, ProgramFile(context_, "docs/default.htm"));
    defaultKeywordURL =
        ReadSettingString(key, "DefaultKeywordURL", kPathSize, ProgramFile(context_, "docs/vl/9keyword.htm"));
    defaultFunctionURL =
        ReadSettingString(key, "DefaultFunctionURL", kPathSize, ProgramFile(context_, "docs/vl/11functn.htm"));
    defaultOperatorURL =
        ReadSettingString(key, "DefaultOperatorURL", kPathSize, ProgramFile(context_, "docs/vl/10operat.htm"));
    // The four addresses are written back at once, so the file shows them even where the defaults
    // were used. A stored address too long for kPathSize is thereby replaced with its default.
    WriteSettingString(key, "DefaultURL", defaultURL);
    WriteSettingString(key, "DefaultOperatorURL", defaultOperatorURL);
    WriteSettingString(key, "DefaultKeywordURL", defaultKeywordURL);
    WriteSettingString(key, "DefaultFunctionURL", defaultFunctionURL);
    // Puts the addresses in the file now instead of waiting for SaveSettings. The result isn't
    // needed here, as Flush reports a failure itself.
    Flush();
    ndm = ReadSettingNumber(key, "NDM", 0);
}

void IdeSettings::LoadCommunications() {
    Key key = OpenSettingsKey("Velmora Communications");
    LinkSettingsPort& link = targets_.link;
    toolHelpTimer = static_cast<int16_t>(ReadSettingNumber(key, "ToolHelpTimer", toolHelpTimer));
    enableTCP = ReadSettingNumber(key, "EnableTCP", 1);
    tcpDownloadOnly = ReadSettingNumber(key, "TCP Download Only", 0);
    // Logging and the address are kept by the link, not in this object, so they are handed over as
    // soon as they are read.
    link.SetPacketLogging(ReadSettingNumber(key, "Enable TC Logging", 0) != 0);
    // The link's own address is the default. It passes through a signed number and back without
    // loss, so addresses from 0x80000000 up keep their value.
    link.SetPilotBiosAddress(static_cast<uint32_t>(
        ReadSettingNumber(key, "PilotBIOS physical address", static_cast<int32_t>(link.GetPilotBiosAddress()))));
}

void IdeSettings::LoadCompiler() {
    Key key = OpenSettingsKey("Velmora Compiler");
    FrontEndSettings& frontEnd = targets_.frontEnd;
    // The stored number is one less than maxRows: 31 is read as 32, and the default is lowered by
    // one to match. Zero or a negative number gives the minimum of 2.
    maxRows = std::max(2, ReadSettingNumber(key, "Max Rows", maxRows - 1) + 1);
    frontEnd.NoBouncers = ReadSettingNumber(key, "No Bouncers", frontEnd.NoBouncers) != 0;
    frontEnd.StringLiteralOptimization =
        ReadSettingNumber(key, "String Literal Optimization", frontEnd.StringLiteralOptimization) != 0;
    // Kept as a number, while the switches around it are reduced to true or false.
    frontEnd.StorageClassWarning = ReadSettingNumber(key, "Storage Class Warning", frontEnd.StorageClassWarning);
    zeroPadBinFile = ReadSettingNumber(key, "Zero Pad Bin File", zeroPadBinFile) != 0;
    frontEnd.IncludeTimeStamp = ReadSettingNumber(key, "Include Time Stamp", frontEnd.IncludeTimeStamp) != 0;
    // The low 16 bits of the stored number are kept.
    frontEnd.FunctionPrototypeTableSize = static_cast<uint16_t>(
        ReadSettingNumber(key, "Function Prototype Table Size", frontEnd.FunctionPrototypeTableSize));
}

void IdeSettings::LoadStdio() {
    Key key = OpenSettingsKey("Velmora Stdio Window");
    StdioWindowOptions& stdio = targets_.stdio;
    stdio.ansiEscapes = ReadSettingNumber(key, "ANSI Escapes", stdio.ansiEscapes) != 0;
    stdio.dosColors = ReadSettingNumber(key, "DOS Colors", stdio.dosColors) != 0;
    stdio.ansiArrows = ReadSettingNumber(key, "ANSI Arrows", stdio.ansiArrows) != 0;
    stdio.dosArrows = ReadSettingNumber(key, "DOS Arrows", stdio.dosArrows) != 0;
    // The cursor passes through an unsigned byte, so a character such as 0xDB is given as 219 and
    // not as a negative number where char is signed.
    stdio.cursor = static_cast<char>(ReadSettingNumber(key, "Cursor", static_cast<uint8_t>(stdio.cursor)));
    stdio.inputFromFile = ReadSettingNumber(key, "Input From File", stdio.inputFromFile) != 0;
    stdio.maxRows = ReadSettingNumber(key, "Max Rows", stdio.maxRows);
    stdio.maxCols = ReadSettingNumber(key, "Max Cols", stdio.maxCols);
    stdio.inputPath = ReadSettingString(key, "Input Path", kPathSize, stdio.inputPath);
    stdio.halfDuplex = ReadSettingNumber(key, "Half Duplex", stdio.halfDuplex) != 0;
}

void IdeSettings::LoadFileLocations() {
    Key key = OpenSettingsKey("Tarvex Specific File Locations");
    EnvironmentFileSettings& files = targets_.files;
    files.ColdLoaderFileName = ReadSettingString(key, "Coldloader", kPathSize, "bios/coldload.bin");
    files.PilotBiosFileName = ReadSettingString(key, "PilotBIOS", kPathSize, "bios/pilot.bin");
    targets_.frontEnd.DefaultLibDir = ReadSettingString(key, "DefaultLibDir", kPathSize, "Lib.dir");
    // The front end and the environment each hold this name. Both are set from one stored value;
    // SaveSettings writes the front end's copy.
    files.LibraryDirectoryFileName = targets_.frontEnd.DefaultLibDir;
    files.DefaultBiosName = ReadSettingString(key, "DefaultBIOS", kPathSize, "TarvexBios.c");
    precompile = ReadSettingString(key, "Precompile", kPathSize, "precomp.c");
}

// The part of the load without project, window looks, editor options and histories. LoadSettings
// runs it first because the project path it builds needs defaultProject from LoadPersonality.
void IdeSettings::LoadBasicSettings() {
    ReadResourceModuleSetting();
    LoadPersonality();
    LoadCommunications();
    LoadCompiler();
    LoadStdio();
    LoadFileLocations();
}

void IdeSettings::LoadFrameAndToggles(const Key& key) {
    FrontEndSettings& frontEnd = targets_.frontEnd;
    toolBarOn = ReadSettingNumber(key, "ToolBarOn", 1);
    show32BitRegs = ReadSettingNumber(key, "Show32BitRegs", 1);
    verboseDisassembly = ReadSettingNumber(key, "VerboseDisassembly", 1);
    frontEnd.AssumeTarvexCpu = ReadSettingNumber(key, "Assume Tarvex CPU", 1) != 0;
    frontEnd.MaxErrors = ReadSettingNumber(key, "Max Errors", 10);
    frontEnd.MaxSeriousWarnings = ReadSettingNumber(key, "Max Serious Warnings", 5);
    frontEnd.MaxTrivialWarnings = ReadSettingNumber(key, "Max Trivial Warnings", 5);
    zoomed = ReadSettingNumber(key, "Zoomed", 1);
    // The frame's edges are kept as 16-bit numbers, the same narrowing SaveMain applies before it
    // writes them.
    left = static_cast<int16_t>(ReadSettingNumber(key, "Left", 0));
    top = static_cast<int16_t>(ReadSettingNumber(key, "Top", 0));
    right = static_cast<int16_t>(ReadSettingNumber(key, "Right", 640));
    bottom = static_cast<int16_t>(ReadSettingNumber(key, "Bottom", 480));
}

// Covers every window kind in kWindowSections. The extra colours are matched by index, so ExtrasOf
// must give the same order here and in SaveLooks.
void IdeSettings::LoadLooks() {
    for (const auto& entry : kWindowSections) ReadFontSetting(entry.section, Look(entry.kind).font);
    for (const auto& entry : kWindowSections) {
        WindowLook& look = Look(entry.kind);
        ReadColorSetting(entry.section, "Foreground", look.foreground);
        ReadColorSetting(entry.section, "Background", look.background);
        ReadColorSetting(entry.section, "Selection Fg", look.selectionForeground);
        ReadColorSetting(entry.section, "Selection Bg", look.selectionBackground);
        auto extras = ExtrasOf(entry.kind);
        for (std::size_t e = 0; e < extras.size(); ++e) ReadColorSetting(entry.section, extras[e].name, look.extras[e]);
    }
}

// Shows at most one box: for a settings path that isn't a regular file, or else for damaged lines.
// With neither, nothing is shown.
void IdeSettings::ReportFileProblems(MessageBoxes& boxes) {
    RegistryStore& store = targets_.store;
    const char* file = store.FilePath().c_str();
    std::string text;
    if (store.LoadState() == FileState::NotRegular) {
        text = FormatNumbered(kMsgSettingsNotAFile, file);
    } else if (store.DamagedLineCount() > 0) {
        const std::optional<RegistryStore::DamagedCopy> copy = store.KeepDamagedCopy();
        // An existing copy silences the warning, so the same damage isn't announced at each start.
        if (copy && !copy->isNew) return;  // told when that copy was made
        // Without a copy the user is still told of the damage, in a message that has no copy to
        // name.
        text = copy ? FormatNumbered(kMsgSettingsDamagedKept, file, store.DamagedLineCount(), copy->path.c_str())
                    : FormatNumbered(kMsgSettingsDamagedNotKept, file, store.DamagedLineCount());
    } else {
        return;
    }
    boxes.Show(MessageBoxRequest{nullptr, text, GetResourceString(kMsgProductName), BoxKind::Warning, BoxButtons::Ok});
}

void IdeSettings::LoadSettings() {
    LoadBasicSettings();
    EnvironmentFileSettings& files = targets_.files;
    // A project path set before the load is kept. Otherwise the stored one is used, or
    // defaultProject under the program directory.
    if (files.ProjectPath.empty())
        files.ProjectPath = ReadSettingString(OpenSettingsKey("Tarvex Specific File Locations"), "Project", kPathSize,
                                              context_.programDirectory + defaultProject);
    LoadFrameAndToggles(OpenSettingsKey("Velmora"));
    Key editor = OpenSettingsKey("Velmora Editor");
    tabs = ReadSettingNumber(editor, "Tabs", 3);
    autoIndent = ReadSettingNumber(editor, "Auto Indent", autoIndent);
    removeTrailingWhitespace = ReadSettingNumber(editor, "Remove Trailing Whitespace", removeTrailingWhitespace);
    Key download = OpenSettingsKey("Velmora Download Configuration");
    // A size of 9 leaves room for 8 characters. The four values stay text here and aren't checked
    // as numbers.
    rootCodeTop = ReadSettingString(download, "Root Code Top", 9, rootCodeTop);
    xmemCodeTop = ReadSettingString(download, "Xmem Code Top", 9, xmemCodeTop);
    rootDataBottom = ReadSettingString(download, "Root Data Bottom", 9, rootDataBottom);
    xmemDataBottom = ReadSettingString(download, "Xmem Data Bottom", 9, xmemDataBottom);
    LoadLooks();
    Key environment = OpenSettingsKey("Velmora Environment");
    caseSensitiveSearch = ReadSettingNumber(environment, "Case Sensitive Search", caseSensitiveSearch);
    searchFromCursor = ReadSettingNumber(environment, "Search From Cursor", searchFromCursor);
    noPromptReplace = ReadSettingNumber(environment, "No Prompt Replace", noPromptReplace);
    // Taken from the directory the program runs in; the stored "Start Location" is written by
    // SaveSettings but not read here.
    startLocation = context_.currentDirectory.substr(0, kPathSize);
    ReadCustomColors();
    for (int i = 0; i < kPlacementKindCount; ++i) ReadPlacementSetting(kPlacementSections[i], placements[i]);
    ReadHistoryLists();
}

// ---- saving ----

void IdeSettings::SaveMain(const std::optional<FrameState>& frame) {
    Key key = OpenSettingsKey("Velmora");
    const FrontEndSettings& frontEnd = targets_.frontEnd;
    WriteSettingString(key, "Resource Module", resourceModule);
    WriteSettingString(key, "Executable Directory", context_.programDirectory);
    WriteSettingNumber(key, "ToolBarOn", toolBarOn);
    WriteSettingNumber(key, "Show32BitRegs", show32BitRegs);
    WriteSettingNumber(key, "VerboseDisassembly", verboseDisassembly);
    WriteSettingNumber(key, "Assume Tarvex CPU", frontEnd.AssumeTarvexCpu);
    WriteSettingNumber(key, "Max Errors", frontEnd.MaxErrors);
    WriteSettingNumber(key, "Max Serious Warnings", frontEnd.MaxSeriousWarnings);
    WriteSettingNumber(key, "Max Trivial Warnings", frontEnd.MaxTrivialWarnings);
    if (!frame) return;
    // Updated before the test below, so the maximized state is saved even when the rectangle
    // isn't.
    zoomed = frame->maximized;
    WriteSettingNumber(key, "Zoomed", zoomed);
    // The rectangle of a maximized or minimized frame isn't its normal one. Writing it would lose
    // the size to go back to, so the last normal rectangle stays both here and in the file.
    if (frame->maximized || frame->minimized) return;
    left = static_cast<int16_t>(frame->rectangle.left);
    top = static_cast<int16_t>(frame->rectangle.top);
    right = static_cast<int16_t>(frame->rectangle.right);
    bottom = static_cast<int16_t>(frame->rectangle.bottom);
    WriteSettingNumber(key, "Left", left);
    WriteSettingNumber(key, "Top", top);
    WriteSettingNumber(key, "Right", right);
    WriteSettingNumber(key, "Bottom", bottom);
}

// Writes the present values, including defaults that were never in the file, so after a save later
// changes to the built-in defaults no longer show.
void IdeSettings::SavePersonality() {
    Key key = OpenSettingsKey("Velmora Personality");
    WriteSettingString(key, "FactoryProject", factoryProject);
    WriteSettingString(key, "DefaultProject", defaultProject);
    WriteSettingString(key, "DefaultH", targets_.frontEnd.DefaultH);
    WriteSettingString(key, "DefaultURL", defaultURL);
    WriteSettingString(key, "DefaultOperatorURL", defaultOperatorURL);
    WriteSettingString(key, "DefaultKeywordURL", defaultKeywordURL);
    WriteSettingString(key, "DefaultFunctionURL", defaultFunctionURL);
    WriteSettingString(key, "HelpFile", helpFile);
    WriteSettingString(key, "HelpIRFile", helpIRFile);
    WriteSettingString(key, "Distribution", distribution);
    WriteSettingNumber(key, "NDM", ndm);
}

// The counterpart of LoadLooks, with the same sections, names and order of extra colours.
void IdeSettings::SaveLooks() {
    for (const auto& entry : kWindowSections) WriteFontSetting(entry.section, Look(entry.kind).font);
    for (const auto& entry : kWindowSections) {
        const WindowLook& look = Look(entry.kind);
        WriteColorSetting(entry.section, "Foreground", look.foreground);
        WriteColorSetting(entry.section, "Background", look.background);
        WriteColorSetting(entry.section, "Selection Fg", look.selectionForeground);
        WriteColorSetting(entry.section, "Selection Bg", look.selectionBackground);
        auto extras = ExtrasOf(entry.kind);
        for (std::size_t e = 0; e < extras.size(); ++e) WriteColorSetting(entry.section, extras[e].name, look.extras[e]);
    }
}

// Collects values from this object and from targets_ and writes them to the store; the store goes
// to its file once, at the end. The frame state is optional, as SaveMain describes.
void IdeSettings::SaveSettings(const std::optional<FrameState>& frame) {
    const FrontEndSettings& frontEnd = targets_.frontEnd;
    const EnvironmentFileSettings& files = targets_.files;
    SaveMain(frame);
    SavePersonality();

    Key locations = OpenSettingsKey("Tarvex Specific File Locations");
    WriteSettingString(locations, "DefaultLibDir", frontEnd.DefaultLibDir);
    WriteSettingString(locations, "Coldloader", files.ColdLoaderFileName);
    WriteSettingString(locations, "PilotBIOS", files.PilotBiosFileName);
    WriteSettingString(locations, "DefaultBIOS", files.DefaultBiosName);
    // Saves the project in use, which the next LoadSettings takes up unless a path has been set
    // before it.
    WriteSettingString(locations, "Project", files.ProjectPath);
    WriteSettingString(locations, "Precompile", precompile);

    Key download = OpenSettingsKey("Velmora Download Configuration");
    WriteSettingString(download, "Root Code Top", rootCodeTop);
    WriteSettingString(download, "Xmem Code Top", xmemCodeTop);
    WriteSettingString(download, "Root Data Bottom", rootDataBottom);
    WriteSettingString(download, "Xmem Data Bottom", xmemDataBottom);

    Key comms = OpenSettingsKey("Velmora Communications");
    WriteSettingNumber(comms, "EnableTCP", enableTCP);
    WriteSettingNumber(comms, "TCP Download Only", tcpDownloadOnly);
    WriteSettingNumber(comms, "Enable TC Logging", targets_.link.PacketLogging());
    // Goes through a signed number, matching the cast in LoadCommunications.
    WriteSettingNumber(comms, "PilotBIOS physical address", static_cast<int32_t>(targets_.link.GetPilotBiosAddress()));

    Key compiler = OpenSettingsKey("Velmora Compiler");
    // Lowered by one to match LoadCompiler, which adds it again; writing maxRows itself would
    // raise the limit by one with each save and load.
    WriteSettingNumber(compiler, "Max Rows", maxRows - 1);
    WriteSettingNumber(compiler, "No Bouncers", frontEnd.NoBouncers);
    WriteSettingNumber(compiler, "String Literal Optimization", frontEnd.StringLiteralOptimization);
    WriteSettingNumber(compiler, "Storage Class Warning", frontEnd.StorageClassWarning);
    WriteSettingNumber(compiler, "Zero Pad Bin File", zeroPadBinFile);
    WriteSettingNumber(compiler, "Include Time Stamp", frontEnd.IncludeTimeStamp);
    WriteSettingNumber(compiler, "Function Prototype Table Size", frontEnd.FunctionPrototypeTableSize);

    Key editor = OpenSettingsKey("Velmora Editor");
    WriteSettingNumber(editor, "Tabs", tabs);
    WriteSettingNumber(editor, "Auto Indent", autoIndent);
    WriteSettingNumber(editor, "Remove Trailing Whitespace", removeTrailingWhitespace);

    SaveLooks();

    // Of the stdio options the cursor and the row limit are written; the others keep whatever the
    // file holds.
    Key stdio = OpenSettingsKey("Velmora Stdio Window");
    WriteSettingNumber(stdio, "Cursor", static_cast<uint8_t>(targets_.stdio.cursor));
    WriteSettingNumber(stdio, "Max Rows", targets_.stdio.maxRows);

    Key environment = OpenSettingsKey("Velmora Environment");
    WriteSettingNumber(environment, "Case Sensitive Search", caseSensitiveSearch);
    WriteSettingNumber(environment, "Search From Cursor", searchFromCursor);
    WriteSettingNumber(environment, "No Prompt Replace", noPromptReplace);
    WriteSettingString(environment, "Start Location", startLocation);

    WriteCustomColors();
    // Comes after SaveLooks but often writes to the same sections; the value names don't overlap,
    // so neither disturbs the other.
    for (int i = 0; i < kPlacementKindCount; ++i) WritePlacementSetting(kPlacementSections[i], placements[i]);
    WriteHistoryLists();
    Flush();
}

// Returns false when the store can't be written, after naming the file on stderr. The values in
// memory are unaffected, so the caller may go on.
bool IdeSettings::Flush() {
    if (targets_.store.Flush()) return true;
    std::fprintf(stderr, "vlwd: cannot write the settings file %s\n", targets_.store.FilePath().c_str());
    return false;
}

}  // namespace vl
