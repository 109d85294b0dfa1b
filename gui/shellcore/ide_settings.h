// The environment's persistent configuration in the settings store: every
// value, its start value, how it is encoded, and the order of loading and
// saving. Values that other components own (the compiler's front-end
// settings, the file names, the link's switches, the standard-output
// window's options) are read into and written from their records, which
// come in through the constructor.
//
// Every value lies in the key "Software\Mervane\VLW\Tarvex\" + version key +
// "\" + section. Nothing here reports an error: an unreadable value gives its
// default and a failed write is ignored; only a failed flush of the file is
// told, as one line on standard error.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cc_settings.h"
#include "envsettings.h"
#include "msgbox.h"
#include "registry.h"
#include "stdio_options.h"
#include "window_placement.h"

namespace vl {

inline constexpr char kSettingsRoot[] = "Software\\Mervane\\VLW\\Tarvex\\";
inline constexpr char kDebugFileExtension[] = ".DBG";
inline constexpr char kDebugSection[] = "Debug Environment";

// A colour as the platform stores it: 0x00BBGGRR.
constexpr uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return red | (green << 8) | (static_cast<uint32_t>(blue) << 16);
}
inline constexpr uint32_t kWhite = 0xFFFFFF;

// One colour of a window: with the flag set the window's own default colour
// is used and `color` keeps whatever it held.
struct ColorSetting {
    int32_t useDefault = 1;
    uint32_t color = 0;

    bool operator==(const ColorSetting&) const = default;
};

// The parts of a font the settings keep; height in device pixels, negative
// for a character height (as the platform's font records).
struct FontSetting {
    int32_t height = 0;
    int32_t weight = 0;
    uint8_t charSet = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;  // at most 31 characters

    bool operator==(const FontSetting&) const = default;
};

// The text windows whose fonts and colours are kept, in the order they are
// loaded and saved.
enum class WindowKind {
    Editor, Stdio, Message, Watch, Assembly, Dump, Register, Stack, LibraryLookup,
    ErrorEditor, DebugEditor,
};
inline constexpr int kWindowKindCount = 11;

// The windows whose placements are kept, in the order they are loaded and saved.
enum class PlacementKind { Message, Watch, Stdio, Assembly, Dump, Register, Stack, ErrorEditor, DebugEditor };
inline constexpr int kPlacementKindCount = 9;

// The combo-box histories, in the order they are loaded.
enum class HistoryKind { Find, Replace, Dump, File, Dasm };
inline constexpr int kHistoryKindCount = 5;
inline constexpr int kHistoryTextLength = 79;  // longest text an entry keeps

struct WindowLook {
    FontSetting font;
    ColorSetting foreground;
    ColorSetting background;
    ColorSetting selectionForeground;
    ColorSetting selectionBackground;
    // The message window's current-message colours; the debug editor's
    // execution-cursor and breakpoint colours (unused for other kinds).
    std::array<ColorSetting, 4> extras;
};

// The link's switches the settings keep.
class LinkSettingsPort {
public:
    virtual ~LinkSettingsPort() = default;
    virtual void SetPacketLogging(bool on) = 0;
    virtual bool PacketLogging() const = 0;
    virtual void SetPilotBiosAddress(uint32_t address) = 0;
    virtual uint32_t GetPilotBiosAddress() const = 0;
};

// The records the settings read into and write from.
struct SettingsTargets {
    RegistryStore& store;
    FrontEndSettings& frontEnd;
    EnvironmentFileSettings& files;
    StdioWindowOptions& stdio;
    LinkSettingsPort& link;
};

// What the settings need to know of the running program.
struct SettingsContext {
    std::string programDirectory;  // with a trailing '/'
    std::string currentDirectory;  // with a trailing '/'
    std::string versionKey;        // "7.21P"
    int screenDpi = 96;            // vertical pixels per inch of the screen
};

// The main frame's state at the time of saving, when it can be read.
struct FrameState {
    bool maximized = false;
    bool minimized = false;
    PlacementRect rectangle;
};

class IdeSettings {
public:
    IdeSettings(SettingsTargets targets, SettingsContext context);

    // Start values of every value (as at program start).
    void Reset();

    void ReadResourceModuleSetting();
    void LoadBasicSettings();
    void LoadSettings();
    // Tells (once) what was wrong with the settings file as it was found: not
    // a regular file, or lines that could not be read (the damaged file is
    // then kept under a name of its own, which the box names).
    void ReportFileProblems(MessageBoxes& boxes);
    // Writes every saved value and flushes the file; `frame` is the main
    // frame's state when it exists.
    void SaveSettings(const std::optional<FrameState>& frame);

    // The key of a section, made when missing; nothing when it cannot be made.
    std::optional<RegistryStore::Key> OpenSettingsKey(std::string_view section);

    // Typed access through a key; a missing key reads the default and writes nothing.
    std::string ReadSettingString(const std::optional<RegistryStore::Key>& key, std::string_view name,
                                  std::size_t size, std::string_view defaultText) const;
    void WriteSettingString(const std::optional<RegistryStore::Key>& key, std::string_view name,
                            std::string_view text);
    int32_t ReadSettingNumber(const std::optional<RegistryStore::Key>& key, std::string_view name,
                              int32_t defaultValue) const;
    void WriteSettingNumber(const std::optional<RegistryStore::Key>& key, std::string_view name, int32_t value);

    void ReadFontSetting(std::string_view section, FontSetting& font);
    void WriteFontSetting(std::string_view section, const FontSetting& font);
    void ReadPlacementSetting(std::string_view section, WindowPlacementRecord& record);
    void WritePlacementSetting(std::string_view section, const WindowPlacementRecord& record);
    void ReadColorSetting(std::string_view section, std::string_view name, ColorSetting& setting);
    void WriteColorSetting(std::string_view section, std::string_view name, const ColorSetting& setting);
    void ReadCustomColors();
    void WriteCustomColors();
    void ReadHistoryLists();
    void WriteHistoryLists();

    // Writes the file now; false (and one line on standard error) when it failed.
    bool Flush();

    const SettingsContext& Context() const { return context_; }

    // "Velmora"
    std::string resourceModule = "ENGLISH.DLL";
    int32_t toolBarOn = 1;
    int32_t show32BitRegs = 1;
    int32_t verboseDisassembly = 1;
    int32_t zoomed = 1;
    int16_t left = 0, top = 0, right = 640, bottom = 480;
    // "Velmora Personality"
    std::string factoryProject, defaultProject, helpFile, helpIRFile, distribution;
    std::string defaultURL, defaultKeywordURL, defaultFunctionURL, defaultOperatorURL;
    int32_t ndm = 0;
    // "Velmora Communications"
    int16_t toolHelpTimer = 1;  // read and unused: the monotonic clock always exists
    int32_t enableTCP = 1;
    int32_t tcpDownloadOnly = 0;
    // "Velmora Compiler": the message window's rows (stored value + 1, at least 2)
    int32_t maxRows = 32;
    bool zeroPadBinFile = true;
    // "Tarvex Specific File Locations"
    std::string precompile = "precomp.c";
    // "Velmora Download Configuration"
    std::string rootCodeTop, xmemCodeTop, rootDataBottom, xmemDataBottom;
    // "Velmora Editor"
    int32_t tabs = 3;
    int32_t autoIndent = 1;
    int32_t removeTrailingWhitespace = 1;
    // "Velmora Environment"
    int32_t caseSensitiveSearch = 0;
    int32_t searchFromCursor = 1;
    int32_t noPromptReplace = 0;
    std::string startLocation;
    std::array<uint32_t, 16> customColors{};
    std::array<std::vector<std::string>, kHistoryKindCount> histories;
    // Fonts and colours by window kind; placements by placement kind.
    std::array<WindowLook, kWindowKindCount> looks;
    std::array<WindowPlacementRecord, kPlacementKindCount> placements;

    WindowLook& Look(WindowKind kind) { return looks[static_cast<int>(kind)]; }
    WindowPlacementRecord& Placement(PlacementKind kind) { return placements[static_cast<int>(kind)]; }
    std::vector<std::string>& History(HistoryKind kind) { return histories[static_cast<int>(kind)]; }

private:
    using Key = std::optional<RegistryStore::Key>;

    void LoadFrameAndToggles(const Key& key);
    void LoadPersonality();
    void LoadCommunications();
    void LoadCompiler();
    void LoadStdio();
    void LoadFileLocations();
    void LoadLooks();
    void SaveMain(const std::optional<FrameState>& frame);
    void SavePersonality();
    void SaveLooks();
    void ReadHistory(const Key& key, HistoryKind kind);
    void WriteHistory(const Key& key, HistoryKind kind);

    SettingsTargets targets_;
    SettingsContext context_;
};

// The colour text: "Default" for a flagged colour, else "%d,%d,%d".
std::string FormatColorSetting(const ColorSetting& setting);
// Parses "%d,%d,%d" into a colour of the numbers' low bytes.
std::optional<uint32_t> ParseColorText(std::string_view text);
// Splits a history text at the commas: at most `count` entries, each cut to
// kHistoryTextLength characters.
std::vector<std::string> SplitHistory(std::string_view text, int count);

}  // namespace vl
