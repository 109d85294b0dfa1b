// "#use" for the front-end tests below the parser, whose own handler they do
// not link: the library's name (quoted or bare) is read from the cursor and
// its module headers are opened through the line sources. A nameless "#use"
// and the message directives are read past.
#pragma once
#include <memory>
#include <string>

#include "cc_direct.h"
#include "cc_frontend.h"

namespace fake {

class UseDirective final : public TextDirectiveHandlers {
public:
    explicit UseDirective(CompilerFrontEnd& frontEnd) : frontEnd_(frontEnd) {}

    void HandleUseDirective() override {
        ScanState& scan = frontEnd_.scan;
        while (*scan.ScanCursor == ' ' || *scan.ScanCursor == '\t') scan.ConsumeChar();
        const bool quoted = *scan.ScanCursor == '"';
        if (quoted) scan.ConsumeChar();
        std::string name;
        while (*scan.ScanCursor && *scan.ScanCursor != (quoted ? '"' : ' ')) {
            name.push_back(*scan.ScanCursor);
            scan.ConsumeChar();
        }
        if (quoted && *scan.ScanCursor) scan.ConsumeChar();
        if (!name.empty()) frontEnd_.sources.UseLibrary(name.data());
    }
    void HandleMessageDirective(int) override {}

private:
    CompilerFrontEnd& frontEnd_;
};

inline std::unique_ptr<TextDirectiveHandlers> MakeUseDirective(CompilerFrontEnd& frontEnd, DirectiveDriver&) {
    return std::make_unique<UseDirective>(frontEnd);
}

}  // namespace fake
