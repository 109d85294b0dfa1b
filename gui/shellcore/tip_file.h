// The tips file "vlw.tip" and the stepping through its tips. The file is an
// INI file: section "TipOfTheDay" holds "Pos" (the tip shown last), "Max"
// (where stepping back from tip 0 goes) and "Startup" (show the tips at
// start-up); section "Tips" holds the tips under "0", "1", ...
//
// The file lives in the program directory while that directory can take a
// new file (the file is replaced as a whole on every write); otherwise a copy
// in the user's configuration directory is read and written, made from the
// program directory's file the first time the tips are shown.
#pragma once
#include <optional>
#include <string>

#include "option_rules.h"

namespace vl {

inline constexpr const char* kTipsFileName = "vlw.tip";

struct TipsFileChoice {
    std::string path;      // the file read and written
    std::string copyFrom;  // not empty: the copy is still to be made from this file
};
TipsFileChoice ChooseTipsFile(const std::string& programDirectory, const std::string& configurationDirectory);
// The file the start-up reads "Startup" from (the copy's source while the
// copy does not exist).
std::string TipsFileToRead(const TipsFileChoice& choice);
// The text that tells that file left unread because its name holds no
// regular file of a tips file's size (a FIFO, a device, a huge file), or
// nothing when it is fine or missing.
std::optional<std::string> TipsFileProblem(const TipsFileChoice& choice);

// One tip as the dialog shows it.
struct ShownTip {
    int number = 0;                  // the tip's number, stored as "Pos"
    std::optional<TipParts> parts;   // nothing: the file has no tip to show
};

class TipFile {
public:
    // Makes the copy when the choice asks for one.
    explicit TipFile(const TipsFileChoice& choice);

    bool Startup() const;
    void SetStartup(bool on);
    // Next and previous tip from "Pos"; each writes "Pos" at once.
    ShownTip NextTip();
    ShownTip PreviousTip();
    // The tip numbered n (negative: 0; missing: tip 0).
    ShownTip ShowTip(int n) const;

private:
    int ReadNumber(const char* key) const;
    void WritePos(int n);

    std::string path_;
};

}  // namespace vl
