/*
 * Gives the parsers shared helpers that work through references to one scan state, one parser
 * state and one error reporter. Skipped text still goes through the bracket-tracking cursor, so
 * block balance holds while a parser recovers from an error. Jump targets and statement marks live
 * in ParseState, so SetUpTables must run before another compilation starts, and FunctionAttributes
 * must carry the step bit before a mark emits code.
 */
#include "cc_parseutil.h"

#include <cstdio>
#include <cstring>

#include "cc_nesting.h"
#include "resources.h"

// ---- labels and reports ----

const char* ParseUtilities::MakeUniqueLabel(const char* base) {
    ParseState& s = links_.state;
    char counter[16];
    // The suffix is 12 characters, four for "__MV" and eight hex digits; with 20 from the base and
    // the terminator that is exactly the 33 bytes of UniqueLabelBuffer.
    std::snprintf(counter, sizeof counter, "__MV%08X", s.UniqueLabelCounter);
    const std::size_t kept = strnlen(base, kUniqueLabelBaseLength);
    std::memcpy(s.UniqueLabelBuffer, base, kept);
    std::snprintf(s.UniqueLabelBuffer + kept, sizeof s.UniqueLabelBuffer - kept, "%s", counter);
    ++s.UniqueLabelCounter;
    return s.UniqueLabelBuffer;
}

void ParseUtilities::ReportAndSkipName(const char* text) {
    ReportParseError(links_.reporter, kMsgNameExpected, text);
    SkipIdentifier();
}

void ParseUtilities::ReportRedefinition(const char* name) {
    ReportParseError(links_.reporter, kMsgRedefinition, name);
}

// Blanks are passed first, possibly into later lines. On a mismatch the cursor stays at the
// unexpected text, so the caller goes on from there.
void ParseUtilities::ExpectToken(const char* text) {
    SkipBlanks();
    if (!MatchKeyword(text)) ReportExpectedText(text);
}

void ParseUtilities::ReportExpectedText(const char* text) {
    ReportParseError(links_.reporter, kMsgTextExpected, text);
}

void ParseUtilities::ReportExpectedCharacter(char expected) {
    ReportParseError(links_.reporter, kMsgCharacterExpected, expected);
}

void ParseUtilities::ExpectSemicolon() {
    SkipBlanks();
    if (links_.scan.ScanCursor && *links_.scan.ScanCursor == ';')
        ConsumeTracked();
    else
        ReportExpectedCharacter(';');
}

// The leading :: selects the free function; without it the name would resolve to this member.
void ParseUtilities::CheckNestingRoom(MessageId tooDeep) { ::CheckNestingRoom(links_.reporter, tooDeep); }

// ---- jump targets ----

void ParseUtilities::PushJumpTargets(const JumpTargetPair& pair) {
    ParseState& s = links_.state;
    // A refused level is not stored: the count stays at 19 and the pair pushed last remains on
    // top.
    if (s.JumpTargetCount >= ParseState::kJumpTargetLevels) {
        ReportParseError(links_.reporter, kMsgLoopsTooDeep);
        return;
    }
    s.JumpTargets[static_cast<std::size_t>(s.JumpTargetCount++)] = pair;
}

const JumpTargetPair* ParseUtilities::PeekJumpTargets() {
    ParseState& s = links_.state;
    if (s.JumpTargetCount == 0) {
        ReportParseError(links_.reporter, kMsgNotInLoopOrSwitch);
        return nullptr;
    }
    return &s.JumpTargets[static_cast<std::size_t>(s.JumpTargetCount - 1)];
}

// The pointer refers to a slot of the array, not a copy. Its values last until the next push
// writes that slot, so read them before pushing again.
const JumpTargetPair* ParseUtilities::PopJumpTargets() {
    const JumpTargetPair* top = PeekJumpTargets();
    if (top) --links_.state.JumpTargetCount;
    return top;
}

// ---- scanning ----

bool ParseUtilities::MatchKeyword(const char* text) {
    ScanState& scan = links_.scan;
    if (!scan.ScanCursor || *scan.ScanCursor != text[0]) return false;
    // The bracket is reported before MatchWord moves the cursor, so the recorded line and column
    // are those of the bracket itself.
    links_.blocks.TrackBracket(text[0], scan.CurrentLine(), scan.CurrentColumn());
    return scan.MatchWord(text) != 0;
}

bool ParseUtilities::AtLineEnd() const {
    const char* cursor = links_.scan.ScanCursor;
    return !cursor || *cursor == '\0';
}

void ParseUtilities::ConsumeOne() {
    // A lead byte takes the byte after it along.
    const bool pair = links_.scan.IsLeadByte(*links_.scan.ScanCursor) && links_.scan.ScanCursor[1] != '\0';
    // The pair test above has to come first, because Consume moves the cursor off the lead byte.
    // The caller makes sure the cursor is not at a line end.
    links_.cursor.Consume();
    if (pair) links_.cursor.Consume();
}

void ParseUtilities::SkipIdentifier() {
    ScanState& scan = links_.scan;
    // A digit continues a name but cannot start one: it is passed like a
    // name, so that a caller skipping a bad word always makes progress.
    if (!AtLineEnd() && scan.HasClass(*scan.ScanCursor, kIdentifierChar)) {
        while (!AtLineEnd() && scan.HasClass(*scan.ScanCursor, kIdentifierChar)) ConsumeOne();
    } else {
        while (!AtLineEnd() && !scan.HasClass(*scan.ScanCursor, kIdentifierChar)) ConsumeOne();
    }
    // At a line end SkipBlanks goes on into the next line. At other text, such as the "(" in
    // "name(x)", the cursor stays put.
    if (AtLineEnd() || scan.IsBlank(*scan.ScanCursor)) SkipBlanks();
}

bool ParseUtilities::AtArgumentEnd() {
    SkipBlanks();
    return AtLineEnd() || *links_.scan.ScanCursor == ';';
}

void ParseUtilities::SkipSpacesAndTabs() {
    ScanState& scan = links_.scan;
    while (!AtLineEnd() && (*scan.ScanCursor == ' ' || *scan.ScanCursor == '\t')) scan.ConsumeChar();
}

// The position must point into the line's own buffer, and its character is overwritten: "c x = 1;"
// becomes "{ x = 1;}". The opening brace is written before the append, since a moved buffer would
// leave the pointer dangling.
void ParseUtilities::WrapLineInBraces(char* position) {
    ScanState& scan = links_.scan;
    ExpandableBuffer<char>& text = links_.line.Text();
    // Growing the buffer may move it: the cursor and the line start follow by offset.
    const char* before = text.Data();
    const std::ptrdiff_t cursorAt = scan.ScanCursor - before;
    const std::ptrdiff_t startAt = scan.LineStart - before;
    const std::ptrdiff_t baseAt = scan.PositionBase - before;
    *position = '{';

    PositionMap& lines = links_.line.LineMap();
    PositionMap& columns = links_.line.ColumnMap();
    // The closing brace takes the line of the last character and the column after it. Both maps
    // grow by one entry along with the text; a map too short to cover the last character falls
    // back to the scanner's position.
    const uint16_t last = text.Length() > 0 ? static_cast<uint16_t>(text.Length() - 1) : 0;
    const uint16_t lastLine = lines.Length() > last ? lines.Data()[last] : scan.CurrentLine();
    const uint16_t lastColumn = columns.Length() > last ? columns.Data()[last] : scan.CurrentColumn();
    text.Append('}');
    lines.Append(lastLine);
    columns.Append(static_cast<uint16_t>(lastColumn + 1));

    char* after = const_cast<char*>(text.Data());
    scan.ScanCursor = after + cursorAt;
    scan.LineStart = after + startAt;
    scan.PositionBase = after + baseAt;
}

// ---- statement marks ----

void ParseUtilities::MarkStatement(uint16_t line, uint16_t column) {
    ParseState& s = links_.state;
    if (column == 0) column = links_.scan.CurrentColumn();
    const bool newPosition = line != s.LastMarkLine || column != s.LastMarkColumn;
    if (newPosition && s.WatchModeWord == 0 && (s.FunctionAttributes.first & kCodeStep)) {
        // LastMarkAddress was taken after the previous mark's code, so an equal address means
        // nothing was emitted since. The nop then separates the two statements.
        if (links_.marks.CurrentCodeAddress() == s.LastMarkAddress) links_.marks.EmitNop();
        // This is the address of the restart itself, while the line table gets the address just
        // after it.
        s.LastDebugRestartAddress = links_.marks.CurrentCodeAddress();
        links_.marks.EmitDebugRestart();
        links_.marks.LineTableAddStatement(links_.diagnostics.GetDiagnosticFileName(), line, column,
                                           links_.marks.CurrentCodeAddress());
    }
    // Recorded even when nothing was emitted, so a second call at this position adds no mark even
    // if stepping has been turned on in between.
    s.LastMarkLine = line;
    s.LastMarkColumn = column;
    s.LastMarkAddress = links_.marks.CurrentCodeAddress();
}

void ParseUtilities::MarkStatementAtCursor(uint16_t column) {
    // Passing blanks can move to another line, so the line number is read only afterwards.
    SkipBlanks();
    MarkStatement(links_.scan.CurrentLine(), column);
}
