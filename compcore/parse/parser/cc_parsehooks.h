// The parser as the front end reaches it: the directive handlers of the
// dispatch (the default attributes, "#memmap", "#class", the function
// counter, the debug choice, "#use", the messages, "#KILL" and the chains)
// and the attribute calls of the line sources.
#pragma once
#include <cstdint>

#include "cc_direct.h"
#include "cc_memclass.h"
#include "cc_parsedirect.h"
#include "cc_parseglue.h"
#include "cc_parsestate.h"

class ParserDirectiveHandlers final : public DirectiveParser {
public:
    // The constant expressions of the directives are read by `expressions`.
    ParserDirectiveHandlers(ParseState& state, MemoryClasses& classes, DirectiveExpressionEvaluator& expressions,
                            ParseTimeDirectives& directives, TextDirectives& texts)
        : state_(state), classes_(classes), expressions_(expressions), directives_(directives), texts_(texts) {}

    // ---- DirectiveParser ----
    DeclarationAttributes& CodeAttributes() override { return state_.DefaultAttributes; }
    void SetNoIxWord(int16_t value) override { state_.NoIxWord = value; }
    void SetFunctionCounter(int16_t value) override { state_.FunctionCounter = value; }
    int32_t EvaluateConstantExpression() override { return expressions_.EvaluateConstantExpression(); }
    void HandleKillDirective() override { directives_.HandleKillDirective(); }
    void HandleFuncchainDirective() override { directives_.HandleFuncchainDirective(); }
    void HandleMakechainDirective() override { directives_.HandleMakechainDirective(); }
    void HandleUseDirective() override { texts_.HandleUseDirective(); }
    void HandleMessageDirective(int kind) override { texts_.HandleMessageDirective(kind); }
    void HandleMemmapDirective() override { classes_.HandleMemmapDirective(); }
    void HandleClassDirective() override { classes_.HandleClassDirective(); }
    void SelectDebugMode(DeclarationAttributes& attributes, bool on) override {
        classes_.SelectDebugMode(attributes, on);
    }

    // ---- the attribute calls of the line sources ----
    uint32_t SaveCodeAttributes() const {
        const DeclarationAttributes& d = state_.DefaultAttributes;
        return static_cast<uint32_t>(d.first | d.second << 8 | d.third << 16);
    }
    void RestoreCodeAttributes(uint32_t saved) {
        DeclarationAttributes& d = state_.DefaultAttributes;
        d.first = static_cast<uint8_t>(saved);
        d.second = static_cast<uint8_t>(saved >> 8);
        d.third = static_cast<uint8_t>(saved >> 16);
    }
    void ClearCodeStepAttribute() { state_.DefaultAttributes.first &= static_cast<uint8_t>(~kCodeStep); }
    void ClearFunctionStepAttribute() { state_.FunctionAttributes.first &= static_cast<uint8_t>(~kCodeStep); }
    void SelectDebugModeOn() { classes_.SelectDebugMode(state_.DefaultAttributes, true); }

private:
    ParseState& state_;
    MemoryClasses& classes_;
    DirectiveExpressionEvaluator& expressions_;
    ParseTimeDirectives& directives_;
    TextDirectives& texts_;
};
