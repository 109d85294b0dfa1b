// What every text window of the program shares: the tab width, the last
// search and the find and replace dialogs' fields, and where a window reads
// its font and colours. One object for the program; a test builds its own.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "combolist.h"
#include "rangetree.h"

// The flag word of a search.
enum SearchFlags : uint16_t {
    kSearchCaseSensitive = 1,
    kSearchBackwards = 2,
    kSearchFromCaret = 4,
};

struct TextWindowsState {
    static constexpr int kLastSearchLength = 79;  // characters the last search keeps

    int16_t TabSize = 3;  // "Tabs": columns between tab stops, also a page of horizontal scroll

    // The last search of any viewer; find next continues it everywhere.
    std::string LastSearchText;
    uint16_t LastSearchFlags = 0;

    // What the find and replace dialogs left behind.
    std::string FindText;
    uint16_t FindCaseSensitive = 0;
    uint16_t FindBackwards = 0;
    uint16_t FindFromCursor = 0;
    uint16_t LastWasReplace = 0;  // set by the replace dialog, cleared by the find dialog
    std::string ReplaceText;
    uint16_t NoPromptReplace = 0;  // replace without asking at each occurrence
    uint16_t SelectionOnly = 0;    // replace inside the selection only; set as the dialog opens

    // The texts searched for and the replacements, 15 each.
    cComboList FindHistory;
    cComboList ReplaceHistory;

    // Takes the "Tabs" setting (beyond what the width holds: its largest).
    void SetTabSize(int32_t columns) { TabSize = static_cast<int16_t>(std::clamp<int32_t>(columns, 0, INT16_MAX)); }
    // Keeps at most the characters the last search holds.
    void RememberSearch(const std::string& text, uint16_t flags) {
        LastSearchText = text.substr(0, kLastSearchLength);
        LastSearchFlags = flags;
    }
};

// One colour setting: with useDefault the window's default colour applies.
struct TextColorSetting {
    bool useDefault = true;
    COLORREF color = 0;
};

// The font fields a text window uses: face, height in pixels (negative for a
// character height), weight.
struct TextFontSetting {
    std::string faceName = "System";
    int32_t height = 0;
    int32_t weight = 400;
};

struct TextLook {
    TextFontSetting font;
    TextColorSetting foreground;
    TextColorSetting background;
    TextColorSetting selectionForeground;
    TextColorSetting selectionBackground;
};

// Where the editor section's font and colours come from (the IDE's settings
// in the program; fixed values in tests).
class TextLookSource {
public:
    virtual ~TextLookSource() = default;
    virtual TextLook EditorLook() const = 0;
};

