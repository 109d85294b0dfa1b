/*
 * Turns the edits, copies and searches of a text window into calls on its line buffer. Typing
 * over, deleting and replacing a selection end in ReplaceRange, which works out the new lines
 * first, writes them between BeginChange and EndChange, then moves the caret and has TextChanged
 * repaint. Replacing every occurrence takes a path of its own in two passes, while Undo and Redo
 * leave the text to the buffer. The find commands end in Search, which selects the match and
 * remembers the text and flags in the state the windows share, so that find next can go on from
 * there.
 */
#include "textviewer_core.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "message_ids.h"
#include "resources.h"
#include "xerr.h"

namespace {

int LineOf(int32_t p) { return PositionLine(p); }
int IndexOf(int32_t p) { return PositionIndex(p); }

// The text split at its line breaks (CR LF, LF CR, a lone CR or LF).
std::vector<std::string> SplitLines(const std::string& text) {
    // Starting with one piece means an empty text gives one empty line, and a text ending in a
    // break gives an empty last line.
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            pieces.back() += c;
            continue;
        }
        // Only two different break characters make a pair: LF LF is two breaks, and CR LF CR is a
        // pair followed by a lone CR.
        const char pair = c == '\r' ? '\n' : '\r';
        if (i + 1 < text.size() && text[i + 1] == pair) ++i;
        pieces.emplace_back();
    }
    return pieces;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

cTextViewerCore::cTextViewerCore(TextSurface& surface, TextWindowsState& shared, CharClassMasks classes,
                                 cBufLine& buffer, vl::MessageBoxes& boxes)
    : cTextDisplayCore(surface, shared, classes, boxes), buffer_(&buffer) {}

void cTextViewerCore::TextChanged(int32_t start, int32_t, int32_t, int32_t repaintEnd) {
    InvalidateRange(start, repaintEnd);
    UpdateScrollRange();
}

// Returns a copy, so the line is unlocked again before the caller changes the buffer. A line that
// cannot be had reads as empty.
std::string cTextViewerCore::LineText(int line) {
    const char* text = buffer_->LockLine(line);
    std::string copy = text ? text : "";
    buffer_->UnlockLine(line, false);
    return copy;
}

// Shows the message and hands back the position it was given, which ReplaceRange returns as its
// result in place of the end of the inserted text.
int32_t cTextViewerCore::Refuse(int32_t at) {
    Boxes().Show({nullptr, NumberedText(kMsgTextTooManyLines), "", vl::BoxKind::Plain, vl::BoxButtons::Ok});
    return at;
}

// Replaces the text from a to b, where b is not before a, and returns the position after the
// inserted text. A selection takes precedence over the range passed in. It builds the resulting
// lines in memory, checks their number, and then writes them in one of three ways: within one
// line, as a single break at a point, or as a general change of several lines.
int32_t cTextViewerCore::ReplaceRange(int32_t a, int32_t b, const std::string& text) {
    const bool replacingSelection = HasSelection();
    if (replacingSelection) {
        a = SelectionStart();
        b = SelectionEnd();
        ClearSelection();
    }
    // The ends of the old lines that survive are copied now, because the writes below overwrite or
    // remove those lines.
    const std::string endLine = LineText(LineOf(b));
    const std::string tail = endLine.substr(std::min<std::size_t>(IndexOf(b), endLine.size()));
    const std::string head = LineText(LineOf(a)).substr(0, IndexOf(a));
    const std::size_t firstBreak = text.find_first_of("\r\n");
    const std::string firstPiece = text.substr(0, firstBreak);

    // The lines the change leaves, long ones continued on the next line.
    std::vector<std::string> pieces = SplitLines(text);
    // The head is joined on before the cutting, so that it counts towards the length of the first
    // line.
    pieces.front() = head + pieces.front();
    std::vector<std::string> lines;
    for (const std::string& piece : pieces) {
        std::size_t at = 0;
        // The body runs at least once, so an empty piece still yields a line. A piece of exactly
        // kMaxLineLength bytes yields one line, not a second empty one.
        do {
            lines.push_back(piece.substr(at, kMaxLineLength));
            at += kMaxLineLength;
        } while (at < piece.size());
    }
    const int32_t inserted = PackPosition(LineOf(a) + static_cast<int>(lines.size()) - 1,
                                          static_cast<int>(lines.back().size()));
    std::string last = lines.back() + tail;
    lines.back() = last.substr(0, kMaxLineLength);
    // The tail can push the last line over the limit; the excess then goes to a line of its own.
    if (last.size() > kMaxLineLength) lines.push_back(last.substr(kMaxLineLength));

    const int oldLines = LineOf(b) - LineOf(a) + 1;
    // Checked before BeginChange, so a refused change leaves the buffer as it was. Replacing 2
    // lines by 5 needs room for 3 more.
    if (buffer_->LinesUsed() - oldLines + static_cast<int>(lines.size()) > cBufLine::kMaxLines) return Refuse(a);

    int32_t result = inserted;
    int32_t repaintEnd = -1;
    const bool singleLine = !HasLineBreak(text) && LineOf(a) == LineOf(b) && lines.size() == 1;
    // A break given as a pair, or one that replaces a range, takes the general way below.
    const bool breakAtPoint = (text == "\r" || text == "\n") && a == b;
    // The change is opened with the old line range and closed with the last line written, which
    // may lie above or below the old end.
    buffer_->BeginChange(LineOf(a), LineOf(b));
    int lastWritten = LineOf(a) + static_cast<int>(lines.size()) - 1;
    if (singleLine) {
        const int line = LineOf(b);
        const std::size_t newLength = head.size() + firstPiece.size() + tail.size();
        char* stored = nullptr;
        // The line is written in place only if it is the last one edited and the new text leaves
        // room for the terminator; otherwise SetLine stores it anew.
        if (newLength < buffer_->LineCapacity(line) && buffer_->IsLastEditedLine(line)) stored = buffer_->LockLine(line);
        if (stored) {
            std::memcpy(stored + IndexOf(a), firstPiece.data(), firstPiece.size());
            // As many bytes go in as come out, so the tail stays where it is and the repaint can
            // stop at b. One byte written at index 4 over the range 4 to 5 is such a case.
            if (IndexOf(a) + static_cast<int>(firstPiece.size()) == IndexOf(b)) {
                result = b;
                repaintEnd = b;
            } else {
                // The tail comes from the copy made above, so it cannot be damaged by the bytes
                // just written. The extra byte is its terminator.
                std::memcpy(stored + IndexOf(a) + firstPiece.size(), tail.c_str(), tail.size() + 1);
                repaintEnd = PackPosition(line + 1, 0);
            }
            buffer_->UnlockLine(line, true);
        } else {
            buffer_->SetLine(line, lines.front().c_str(), true);
            repaintEnd = PackPosition(line + 1, 0);
        }
        lastWritten = line;
    } else if (breakAtPoint) {
        const int line = LineOf(b);
        char* stored = buffer_->IsLastEditedLine(line) ? buffer_->LockLine(line) : nullptr;
        if (stored) {
            // Ends the line at the break; what followed is already in tail and goes to the line
            // opened below.
            stored[IndexOf(a)] = '\0';
            buffer_->UnlockLine(line, true);
        } else {
            buffer_->SetLine(line, head.c_str(), true);
        }
        buffer_->OpenLines(line + 1, 1);
        buffer_->SetLine(line + 1, tail.c_str(), true);
        lastWritten = line + 1;
    } else {
        // The first line is kept and rewritten. The old lines after it go first, then as many are
        // opened as the new text needs, so the lines below end up right after the change.
        if (LineOf(b) > LineOf(a)) buffer_->RemoveLines(LineOf(a) + 1, LineOf(b) - LineOf(a));
        buffer_->SetLine(LineOf(a), lines.front().c_str(), false);
        if (lines.size() > 1) buffer_->OpenLines(LineOf(a) + 1, static_cast<int>(lines.size()) - 1);
        for (std::size_t i = 1; i < lines.size(); ++i)
            buffer_->SetLine(LineOf(a) + static_cast<int>(i), lines[i].c_str(), false);
        if (LineOf(a) == LineOf(b) && lastWritten == LineOf(a)) repaintEnd = PackPosition(LineOf(a) + 1, 0);
    }
    buffer_->EndChange(lastWritten);

    if (replacingSelection) {
        SetCaret(result);
    } else {
        // Without a selection the caret keeps its place in the text. After deleting index 2 to 5,
        // a caret at index 9 of that line goes to 9 + 2 - 5 = 6; a caret on a later line moves by
        // the difference in lines. A caret before b is left alone.
        const int32_t caret = GetCaret();
        if (LineOf(caret) == LineOf(b) && IndexOf(caret) >= IndexOf(b))
            SetCaret(PackPosition(LineOf(result), IndexOf(caret) + IndexOf(result) - IndexOf(b)));
        else if (LineOf(caret) > LineOf(b))
            SetCaret(PackPosition(LineOf(caret) + LineOf(result) - LineOf(b), IndexOf(caret)));
    }
    TextChanged(a, b, result, repaintEnd);
    return result;
}

// Replaces as many bytes as the character has. If that would split a character of the line, it
// takes one byte more and fills up with a blank: a one-byte character over a two-byte one writes
// two bytes, so the rest of the line does not shift. Where neither range fits, as at the end of
// the line, the character is inserted.
void cTextViewerCore::OverwriteChar(const std::string& character) {
    const int32_t caret = GetCaret();
    const int k = static_cast<int>(character.size());
    const int32_t over = PackPosition(LineOf(caret), IndexOf(caret) + k);
    const int32_t overWide = PackPosition(LineOf(caret), IndexOf(caret) + k + 1);
    int32_t result;
    if (IndexOf(caret) + k <= LineLength(LineOf(caret)) && IsCharBoundary(over))
        result = ReplaceRange(caret, over, character);
    else if (IndexOf(caret) + k + 1 <= LineLength(LineOf(caret)) && IsCharBoundary(overWide))
        result = ReplaceRange(caret, overWide, character + " ");
    else
        result = ReplaceRange(caret, caret, character);
    // When overwriting, the caret stands before the end of the range, and ReplaceRange does not
    // move it by itself.
    SetCaret(result);
}

int32_t cTextViewerCore::DeleteRange(int32_t from, int32_t to) {
    // An end inside a multi-byte character would leave half of it behind, so nothing is deleted
    // and from comes back.
    if (!IsCharBoundary(from) || !IsCharBoundary(to)) return from;
    return ReplaceRange(from, to, "");
}

int32_t cTextViewerCore::ReplaceSelection(const std::string& text) {
    if (!HasSelection()) return GetCaret();
    return ReplaceRange(SelectionStart(), SelectionEnd(), text);
}

// Joins the lines with LF, whatever breaks the text was entered with. Indexes beyond a line's end
// are cut to its length, and a line that cannot be had adds neither text nor LF.
std::string cTextViewerCore::CopyRange(int32_t from, int32_t to) {
    std::string copy;
    for (int line = LineOf(from); line < LineOf(to); ++line) {
        const char* text = buffer_->LockLine(line);
        if (text) {
            const int start = line == LineOf(from) ? std::min<int>(IndexOf(from), std::strlen(text)) : 0;
            copy += text + start;
            copy += '\n';
        }
        buffer_->UnlockLine(line, false);
    }
    const char* text = buffer_->LockLine(LineOf(to));
    if (text) {
        const int length = static_cast<int>(std::strlen(text));
        const int start = LineOf(from) == LineOf(to) ? std::min(IndexOf(from), length) : 0;
        const int end = std::min(IndexOf(to), length);
        if (end > start) copy.append(text + start, end - start);
    }
    buffer_->UnlockLine(LineOf(to), false);
    return copy;
}

void cTextViewerCore::Undo() {
    MarkUndoPoint(GetCaret());
    int32_t position = buffer_->Undo();
    // A negative line is no position, so the caret stays where it is. The window is refreshed
    // either way.
    if (LineOf(position) < 0) position = GetCaret();
    SetCaret(position);
    TextChanged(0, -1, -1, -1);
}

void cTextViewerCore::Redo() {
    int32_t position = buffer_->Redo();
    if (LineOf(position) < 0) position = GetCaret();
    SetCaret(position);
    TextChanged(0, -1, -1, -1);
}

// ---------------------------------------------------------------- search

bool cTextViewerCore::MatchesAt(const char* line, int index, const std::string& text, const std::string& upper,
                                const std::string& lower, uint16_t flags) const {
    // A byte matches if it equals the upper or lower form of the searched one, and with case
    // sensitivity also the searched byte itself. The test for the terminator comes first, so the
    // comparison does not run past the end of the line.
    for (std::size_t j = 0; j < text.size(); ++j) {
        const char c = line[index + j];
        if (c == '\0') return false;
        if (c != upper[j] && c != lower[j]) return false;
        if ((flags & kSearchCaseSensitive) && c != text[j]) return false;
    }
    return true;
}

// Looks for the text between from and to, line by line, selects the match and returns its start,
// or -1. The flag for the caret replaces one bound: the start when searching forwards, the end
// when searching backwards. A match lies within one line.
int32_t cTextViewerCore::Search(const std::string& searched, uint16_t flags, int32_t from, int32_t to) {
    foundStart_ = foundEnd_ = -1;
    const std::string text = searched;  // the last search may be what was passed
    if (flags & kSearchFromCaret) {
        if (flags & kSearchBackwards)
            to = GetCaret();
        else
            from = GetCaret();
    }
    Shared().RememberSearch(text, flags);
    const int count = LineCount();
    if (count == 0 || text.empty()) return -1;
    std::string upper = text;
    std::string lower = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // A start outside the text becomes its beginning, and an index beyond the line is cut to the
    // line's length. An end outside the text becomes its end, which is why callers may pass -1.
    if (from < 0 || LineOf(from) >= count)
        from = 0;
    else
        from = PackPosition(LineOf(from), std::min(IndexOf(from), LineLength(LineOf(from))));
    if (LineOf(to) < 0 || LineOf(to) >= count) to = PackPosition(count - 1, LineLength(count - 1));

    const bool backwards = (flags & kSearchBackwards) != 0;
    const int length = static_cast<int>(text.size());
    for (int n = 0, lines = LineOf(to) - LineOf(from) + 1; n < lines; ++n) {
        const int line = backwards ? LineOf(to) - n : LineOf(from) + n;
        const char* lineText = buffer_->LockLine(line);
        int found = -1;
        if (lineText) {
            // Steps by whole characters, so that a match is not taken from the second byte of a
            // wide one.
            for (int i = line == LineOf(from) ? IndexOf(from) : 0; lineText[i]; i += CharLength(lineText + i)) {
                if (line == LineOf(to) && i >= IndexOf(to)) break;
                // Backwards the whole match must lie before to: with an end at index 10 and 3
                // bytes searched, it starts at 7 at the latest. Forwards only its start has to.
                if (backwards && line == LineOf(to) && i + length > IndexOf(to)) continue;
                if (MatchesAt(lineText, i, text, upper, lower, flags)) {
                    found = i;
                    break;
                }
            }
        }
        const int lineLength = lineText ? static_cast<int>(std::strlen(lineText)) : 0;
        buffer_->UnlockLine(line, false);
        if (found < 0) continue;
        const int32_t start = PackPosition(line, found);
        const int32_t end = PackPosition(line, found + length);
        if (!backwards) {
            foundStart_ = start;
            foundEnd_ = end;
            SetSelection(start, end);
            return start;
        }
        // A later match on the same line is nearer the end.
        const int32_t later = Search(text, flags & ~kSearchFromCaret, PackPosition(line, found + 1),
                                     PackPosition(line, line == LineOf(to) ? IndexOf(to) : lineLength));
        // The inner search remembered the flags without the caret flag; this puts the caller's
        // flags back.
        Shared().RememberSearch(text, flags);
        if (later >= 0) return later;
        foundStart_ = start;
        foundEnd_ = end;
        // The ends are passed the other way round than for a forward search.
        SetSelection(end, start);
        return start;
    }
    return -1;
}

namespace {

// A line of the text as Replace All leaves it.
struct ChangedLine {
    int line = 0;
    std::string text;
};

}  // namespace

// Replaces the matches from from up to to and lists them in replaced, with positions that hold in
// the changed text. The first pass builds the new lines in memory, the second writes them. It
// returns false with the text unchanged and the list empty when nothing matches, a changed line is
// too long, or the replacement contains a line break.
bool cTextViewerCore::ReplaceEveryOccurrence(const std::string& searched, const std::string& replacement,
                                             uint16_t flags, int32_t from, int32_t to,
                                             std::vector<ReplacedOccurrence>& replaced) {
    replaced.clear();
    const int count = LineCount();
    if (searched.empty() || HasLineBreak(replacement) || count == 0 || LineOf(from) < 0 || LineOf(from) >= count)
        return false;
    std::string upper = searched;
    std::string lower = searched;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int length = static_cast<int>(searched.size());
    const int grown = static_cast<int>(replacement.size()) - length;
    const int lastLine = LineOf(to) < 0 || LineOf(to) >= count ? count - 1 : LineOf(to);

    // First every new line, so that nothing changes when one cannot be had.
    std::vector<ChangedLine> changed;
    bool fits = true;
    bool passedTo = false;
    for (int line = LineOf(from); line <= lastLine && fits && !passedTo; ++line) {
        const char* text = buffer_->LockLine(line);
        if (!text) {
            buffer_->UnlockLine(line, false);
            continue;
        }
        const int lineLength = static_cast<int>(std::strlen(text));
        // i and copied are indexes into the old text, copied being the end of what result has
        // taken over; shift is the growth so far. Replacing "a" by "xyz" in "a-a" finds the second
        // match at 2 with a shift of 2, so it is recorded at 4.
        int i = line == LineOf(from) ? std::min(IndexOf(from), lineLength) : 0;
        int copied = 0;
        int shift = 0;
        std::string result;
        while (text[i]) {
            if (!MatchesAt(text, i, searched, upper, lower, flags)) {
                i += CharLength(text + i);
                continue;
            }
            // A match that reaches beyond to ends the whole pass; the rest of this line is still
            // taken over below.
            if (LineOf(to) >= 0 && line == LineOf(to) && i + length > IndexOf(to)) {
                passedTo = true;
                break;
            }
            result.append(text + copied, static_cast<std::size_t>(i - copied));
            result += replacement;
            const int at = i + shift;
            replaced.push_back({PackPosition(line, at), PackPosition(line, at + length),
                                PackPosition(line, at + static_cast<int>(replacement.size()))});
            shift += grown;
            // Goes on behind the match in the old text, so a replacement is not searched again,
            // and "aa" is found once in "aaa".
            i += length;
            copied = i;
        }
        // The searched text is not empty, so copied is above 0 exactly when the line had a
        // replacement.
        if (copied > 0) {
            result.append(text + copied);
            fits = std::max(lineLength, static_cast<int>(result.size())) <= kMaxLineLength;
            changed.push_back({line, std::move(result)});
        }
        buffer_->UnlockLine(line, false);
    }
    if (!fits || changed.empty()) {
        replaced.clear();
        return false;
    }

    // Each run of consecutive changed lines is one change of the buffer: its
    // undo records hold two cells a line, where a change a line may take six.
    ClearSelection();
    for (std::size_t run = 0; run < changed.size();) {
        std::size_t end = run + 1;
        while (end < changed.size() && changed[end].line == changed[end - 1].line + 1) ++end;
        buffer_->BeginChange(changed[run].line, changed[end - 1].line);
        for (std::size_t i = run; i < end; ++i) buffer_->SetLine(changed[i].line, changed[i].text.c_str(), false);
        buffer_->EndChange(changed[end - 1].line);
        run = end;
    }
    SetCaret(replaced.back().newEnd);
    return true;
}

// Searches whole lines. A first line outside the text means its beginning and a last line outside
// it the end, so 0 and -1 cover everything.
int32_t cTextViewerCore::SearchLines(const std::string& text, uint16_t flags, int firstLine, int lastLine) {
    const int count = LineCount();
    const int32_t from = firstLine > 0 && firstLine < count ? PackPosition(firstLine, 0) : 0;
    const int32_t to = lastLine >= 0 && lastLine < count ? PackPosition(lastLine, LineLength(lastLine)) : -1;
    return Search(text, flags, from, to);
}

int32_t cTextViewerCore::SearchAgain() {
    const std::string text = Shared().LastSearchText;
    // 0 and -1 leave both bounds open; the added flag then puts the caret in place of the start or
    // the end, depending on the remembered direction.
    return Search(text, Shared().LastSearchFlags | kSearchFromCaret, 0, -1);
}

void cTextViewerCore::ShowNotFound(const std::string& text) {
    Boxes().Show({nullptr, FormatNumbered(kMsgTextNotFound, text), NumberedText(kMsgCompilerCaption), vl::BoxKind::Warning,
                  vl::BoxButtons::Ok});
}

void cTextViewerCore::SearchWithDialog(ViewerDialogs& dialogs) {
    try {
        TextWindowsState& state = Shared();
        // The dialog leaves its fields in the shared state, from which the flag word is put
        // together; false ends the command without a search.
        if (!dialogs.RunFind(state)) return;
        const uint16_t flags = (state.FindCaseSensitive ? kSearchCaseSensitive : 0) |
                               (state.FindBackwards ? kSearchBackwards : 0) |
                               (state.FindFromCursor ? kSearchFromCaret : 0);
        const std::string text = state.FindText;
        if (SearchLines(text, flags, 0, -1) < 0) ShowNotFound(text);
    } catch (xErr& error) {
        error.ShowError(Boxes());
    }
}

// Repeats the last search. If the replace dialog was the last one used, it also asks whether to
// replace the match, which Search has left selected.
void cTextViewerCore::CmEditFindNext() {
    try {
        TextWindowsState& state = Shared();
        if (SearchAgain() < 0) {
            // The message names the find dialog's text; if there is none, a beep has to do.
            if (!state.FindText.empty())
                ShowNotFound(state.FindText);
            else
                Surface().Beep();
            return;
        }
        if (!state.LastWasReplace) return;
        keepSelection = true;
        const int answer = Boxes().Show({nullptr, NumberedText(kMsgReplaceThis), NumberedText(kMsgCompilerCaption), vl::BoxKind::Question,
                                        vl::BoxButtons::OkCancel});
        if (answer == vl::kAnswerOk) ReplaceSelection(state.ReplaceText);
        keepSelection = false;
    } catch (xErr& error) {
        // An error can leave the block while the flag is set, so it is reset here as well.
        keepSelection = false;
        error.ShowError(Boxes());
    }
}

void cTextViewerCore::CmGotoLine(ViewerDialogs& dialogs) {
    try {
        const std::optional<std::string> number = dialogs.RunGoto();
        if (!number) return;
        const long line = std::strtol(number->c_str(), nullptr, 10);
        // A position holds its line in 16 signed bits, so 32767 is the largest accepted. Input
        // without a number reads as 0 and beeps too.
        if (line < 1 || line > 0x7FFF) {
            Surface().Beep();
            return;
        }
        // The typed number is used unchanged, with column 1, as a display position;
        // DisplayToBuffer turns it into the buffer position for the caret.
        int32_t display = PackPosition(static_cast<int>(line), 1);
        const int32_t position = DisplayToBuffer(display, false);
        if (IsCharBoundary(position))
            SetCaret(position);
        else
            Surface().Beep();
    } catch (xErr& error) {
        error.ShowError(Boxes());
    }
}

// The position behind the last character of the last line, or 0 for a text without lines.
int32_t cTextViewerCore::EndOfText() {
    const int count = LineCount();
    if (count == 0) return 0;
    return PackPosition(count - 1, LineLength(count - 1));
}
