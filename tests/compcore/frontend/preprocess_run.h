// A preprocess-only run over files of a temporary folder, as the test driver
// makes one: the parser's lines and the listed diagnostics, each with its
// place.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_frontend.h"
#include "compcore/frontend/use_directive_fake.h"
#include "msgbox.h"
#include "number_evaluator.h"
#include "temp_folder.h"
#include "xerr.h"
#include "recording_message_boxes.h"

class FrontEndRun {
public:
    using Lines = std::vector<std::string>;

    // Reads the library directory of the program directory (none when empty).
    // "#use" and the message directives go to the handlers makeTexts makes.
    explicit FrontEndRun(const std::string& programDirectory = "",
                         const TextDirectiveFactory& makeTexts = fake::MakeUseDirective)
        : run_{settings, NumberEvaluator::Factory(), boxes, nullptr, nullptr, makeTexts} {
        if (!programDirectory.empty()) run_.frontEnd.ReadLibraryDirectory(programDirectory);
    }

    void Need(const std::string& name) { run_.neighbours.Need(name); }

    // "line:column text" of every parser line of the source.
    Lines Preprocess(const std::string& source) {
        CompilerFrontEnd& frontEnd = run_.frontEnd;
        EXPECT_TRUE(run_.neighbours.OpenProgram(folder_.AddFile("main.c", source)));
        frontEnd.BeginCompilation(false);
        Lines lines;
        try {
            while (frontEnd.NextParserLine())
                if (std::string text = TextAtCursor(); !text.empty())
                    lines.push_back(std::to_string(frontEnd.scan.CurrentLine()) + ":" +
                                    std::to_string(frontEnd.scan.CurrentColumn()) + " " + text);
        } catch (const xCCErrOvflo&) {
        }
        frontEnd.EndCompilation();
        return lines;
    }

    // "file line:column text" of every listed diagnostic.
    Lines Messages() const { return MessagesOf(run_.frontEnd.diagnostics); }

    static Lines MessagesOf(const Diagnostics& diagnostics) {
        Lines messages;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) {
            std::string file = e->file.substr(e->file.find_last_of('/') + 1);
            std::string text = e->message.substr(e->message.find_first_of("0123456789"));
            messages.push_back(file + " " + std::to_string(e->line) + ":" + std::to_string(e->column) + " " + text);
        }
        return messages;
    }

    FrontEndSettings settings;
    vl::RecordingMessageBoxes boxes;
    PreprocessOnlyFrontEnd run_;

private:
    // The text at the cursor without expansion marks; the cursor moves to its
    // first character, so that the position is that character's.
    std::string TextAtCursor() {
        ScanState& scan = run_.frontEnd.scan;
        auto isMark = [](const char* p) {
            return p[0] == kMarkBytes[0] && p[1] == kMarkBytes[1] && p[2] == kMarkBytes[2] && p[3];
        };
        char* first = scan.ScanCursor;
        while (isMark(first)) first += 4;
        scan.MoveCursor(first);
        std::string text;
        for (const char* p = first; *p;) {
            if (isMark(p))
                p += 4;
            else
                text.push_back(*p++);
        }
        return text;
    }

    TempFolder folder_;
};
