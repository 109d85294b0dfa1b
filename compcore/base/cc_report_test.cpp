/*
 * Runs a MessageReporter over a real diagnostics list and a cursor position that the tests set by
 * hand. The tests compare the listed lines as text and check which exception leaves a report:
 * xCCErrOvflo from an ordinary compile, xWatch from a watch compile. The last test goes through
 * the states of the switches and compares what WarningWouldCount predicts with what reporting the
 * warning then does.
 */
#include "cc_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_er.h"
#include "cc_settings.h"
#include "xerr.h"

namespace {

using Lines = std::vector<std::string>;

// A cursor position set by the test in place of the scanner's maps.
struct FixedPosition : SourcePosition {
    uint16_t line = 1;
    uint16_t column = 1;
    uint16_t CurrentLine() const override { return line; }
    uint16_t CurrentColumn() const override { return column; }
};

class MessageReporterTest : public ::testing::Test {
protected:
    // The "MAIN.C" in the expected lines comes from the name given here; its folder does not show
    // in them.
    MessageReporterTest() {
        fe.diagnostics.ClearDiagnostics();
        fe.diagnostics.SetDiagnosticFileName("/SRC/MAIN.C", 1);
    }

    void PlaceCursorAt(uint16_t column) { fe.position.column = column; }

    // The reporter over a diagnostics list, as the front end wires them.
    struct Reporting {
        // The order of these members matters: diagnostics takes settings, and reporter takes
        // diagnostics and position, and members are constructed in the order they are declared.
        FrontEndSettings settings;
        Diagnostics diagnostics{settings};
        FixedPosition position;
        MessageReporter reporter{diagnostics, position};

        // The listed diagnostics as "line:column message" in list order.
        Lines Listed() const {
            Lines out;
            for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get())
                out.push_back(std::to_string(e->line) + ":" + std::to_string(e->column) + " " + e->message);
            return out;
        }
    };
    Reporting fe;
};

TEST_F(MessageReporterTest, ErrorIsListedAtTheCursorAsFinishedText) {
    PlaceCursorAt(8);
    // The '%' in the quotes comes in as an argument; a second pass of the finished text through a
    // formatter would misread it.
    fe.reporter.ReportError("12: %s in %d%%", "stray '%'", 7);
    EXPECT_EQ(fe.Listed(), (Lines{"1:8 MAIN.C: error 12: stray '%' in 7%"}));
    EXPECT_EQ(fe.reporter.ErrorInExpression, 1);
}

TEST_F(MessageReporterTest, WarningsFollowTheirSwitches) {
    fe.reporter.ReportSeriousWarning("1: serious");
    fe.reporter.ReportTrivialWarning("2: trivial %.1f", 2.5);
    fe.reporter.SeriousWarningsEnabled = 0;
    fe.reporter.TrivialWarningsEnabled = 0;
    fe.reporter.ReportSeriousWarning("3: off");
    fe.reporter.ReportTrivialWarning("4: off");
    EXPECT_EQ(fe.Listed(),
              (Lines{"1:1 MAIN.C: warning 1: serious", "1:1 MAIN.C: warning 2: trivial 2.5"}));
}

TEST_F(MessageReporterTest, NothingIsReportedWhileReportingIsDisabled) {
    fe.reporter.ReportingEnabled = 0;
    fe.reporter.ReportError("1: e");
    fe.reporter.ReportSeriousWarning("2: w");
    EXPECT_TRUE(fe.Listed().empty());
    EXPECT_EQ(fe.reporter.ErrorInExpression, 0);
}

TEST_F(MessageReporterTest, ErrorRefusedByAFullListEndsTheCompilation) {
    // The list is filled to its limit directly, so the next error is the one AddError refuses and
    // ListError turns into the exception.
    for (int i = 0; i < kDiagnosticListLimit; ++i) fe.diagnostics.AddError(1, 1, "filler");
    EXPECT_THROW(fe.reporter.ReportError("1: one too many"), xCCErrOvflo);
}

TEST_F(MessageReporterTest, FatalErrorIsListedOnceAndEndsTheCompilation) {
    EXPECT_THROW(fe.reporter.ReportFatalErrorAt(4, 2, "463: %s", "too big"), xCCErrOvflo);
    EXPECT_EQ(fe.diagnostics.FatalStop, 1);
    // FatalStop is already set, so both calls return quietly; an exception from either would fail
    // the test.
    fe.reporter.ReportFatalErrorAt(5, 1, "463: again");
    fe.reporter.ReportFatalError(kMsgBufferLimit);
    EXPECT_EQ(fe.Listed(), (Lines{"4:2 MAIN.C: error 463: too big"}));
}

TEST_F(MessageReporterTest, FatalErrorIgnoresTheReportingSwitch) {
    fe.reporter.ReportingEnabled = 0;
    EXPECT_THROW(fe.reporter.ReportFatalError("1: fatal"), xCCErrOvflo);
}

TEST_F(MessageReporterTest, WatchModeTurnsEnabledDiagnosticsIntoxWatch) {
    fe.reporter.WatchCompileMode = 1;
    fe.reporter.TrivialWarningsEnabled = 0;
    fe.reporter.ReportTrivialWarning("1: silent");
    EXPECT_EQ(fe.diagnostics.CompileErrorCount, 0);
    fe.reporter.TrivialWarningsEnabled = 1;
    try {
        // The two \a characters part the message from its help text, and only the message is
        // expected in the exception.
        fe.reporter.ReportTrivialWarning("2: ends it\a\ahelp text");
        FAIL() << "no xWatch";
    } catch (const xWatch& e) {
        EXPECT_EQ(e.Text(), "2: ends it");
    }
    EXPECT_EQ(fe.diagnostics.CompileErrorCount, 1);
    // A fatal error in a watch compile leaves as xWatch, not xCCErrOvflo, but still raises
    // FatalStop.
    EXPECT_THROW(fe.reporter.ReportFatalError("3: fatal"), xWatch);
    EXPECT_EQ(fe.diagnostics.FatalStop, 1);
    EXPECT_TRUE(fe.Listed().empty());
}

// WarningWouldCount answers whether reporting the warning now lists it (or
// ends a watch compile), in every state of the switches and the list.
TEST_F(MessageReporterTest, WarningWouldCountAnswersWhetherTheWarningCounts) {
    struct State {
        bool reporting, serious, trivial, watch, atLimit, fatalStop;
    };
    std::vector<State> states;
    // Six bits give the 64 states; 21, for example, is 16 + 4 + 1: reporting on, trivial warnings
    // on and the list at its limit.
    for (int bits = 0; bits < 64; ++bits)
        states.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0,
                          (bits & 32) != 0});
    for (const State& s : states) {
        for (bool serious : {false, true}) {
            Reporting r;
            r.diagnostics.ClearDiagnostics();
            r.diagnostics.SetDiagnosticFileName("/SRC/MAIN.C", 1);
            // The filler is reported before the switches are set, since a state with serious
            // warnings off would keep it out of the list. The loop runs once more than the two
            // limits together.
            if (s.atLimit)
                for (int i = 0; i <= r.settings.MaxSeriousWarnings + r.settings.MaxTrivialWarnings; ++i)
                    r.reporter.ReportSeriousWarning("9: filler");
            r.reporter.ReportingEnabled = s.reporting;
            r.reporter.SeriousWarningsEnabled = s.serious;
            r.reporter.TrivialWarningsEnabled = s.trivial;
            r.reporter.WatchCompileMode = s.watch;
            r.diagnostics.FatalStop = s.fatalStop;
            const bool predicted = r.reporter.WarningWouldCount(serious);
            // Taken after the filler, so that only the warning under test can change the size.
            const std::size_t before = r.Listed().size();
            bool counted = false;
            try {
                if (serious)
                    r.reporter.ReportSeriousWarning("1: warning");
                else
                    r.reporter.ReportTrivialWarning("2: warning");
                counted = r.Listed().size() != before;
            } catch (const xWatch&) {
                // A watch compile lists nothing, so the exception is the sign that the warning
                // counted.
                counted = true;
            }
            // The reference s points into states, so the difference is its index, which equals the
            // value of bits that made it.
            EXPECT_EQ(predicted, counted) << "state " << (&s - states.data()) << (serious ? " serious" : " trivial");
        }
    }
}

}  // namespace
