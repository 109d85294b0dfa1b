/*
 * Reverses a call's arguments and puts them back, and turns prototype entries into a parameter
 * list. Open reversals form a stack, so a call among the arguments is restored before the call
 * around it.
 */
#include "cc_textcalls.h"

bool ReversingTextCalls::ReverseArguments() {
    open_.push_back(std::make_unique<ReverseFunctionArguments>(reversal_));
    return open_.back()->Made();
}

void ReversingTextCalls::RestoreArguments() {
    if (open_.empty()) return;
    // The reversed text's ")" closes the list's "(".
    if (open_.back()->Made()) {
        IdentifierScanner& cursor = reversal_.cursor;
        while (cursor.Peek() == ' ' || cursor.Peek() == '\t') cursor.Skip();
        if (cursor.Peek() == ')') cursor.Consume();
    }
    open_.pop_back();
}

ParameterList ReversingTextCalls::Parameters(const symbol& function) {
    ParameterList list;
    for (const ParameterEntry& entry : calls_.prototypes.ParameterList(function)) {
        // Any entry makes the prototype known, even one that ends the list at once without
        // parameters.
        list.known = true;
        if (entry.marker == kParameterListVariadic) list.variadic = true;
        if (entry.marker >= kParameterListVariadic) break;
        list.parameters.push_back({entry.type, entry.chain});
    }
    return list;
}
