// Numbered user texts. The environment reads every user-visible text by number
// from the language module; this is the one interface to it. The English
// catalogue is built in; another module can be installed in its place.
#pragma once
#include <cstddef>
#include <string>

#include "message_ids.h"
#include "text_format.h"

namespace vl {

// A source of numbered texts (a language module).
class StringSource {
public:
    virtual ~StringSource() = default;
    // The text of the number, or nullptr when the module has none.
    virtual const char* Find(int number) const = 0;
};

// The built-in English catalogue.
class EnglishStrings final : public StringSource {
public:
    EnglishStrings();
    const char* Find(int number) const override;
};

// The module in use; the English one until another is installed.
const StringSource& CurrentStrings();
// Installs a module (nullptr goes back to English). The caller keeps it alive.
void InstallStrings(const StringSource* source);

}  // namespace vl

// Copies string `number` into buffer, at most size - 1 characters plus a zero,
// and returns how long it is. An unknown number gives an empty text and 0.
int LoadResourceString(MessageId number, char* buffer, int size);

// The text of string `number` (empty when missing), straight from the
// language module: no buffer is shared between calls or threads, and the
// text stays valid while the module stays installed.
const char* GetResourceString(MessageId number);

// The text of string `number` as an owned string (empty when missing).
inline std::string NumberedText(MessageId number) { return GetResourceString(number); }

// The text of string `number` with its % directives filled from the
// arguments, each checked against its directive (see text_format.h). With no
// arguments only "%%" changes.
template <class... Arguments>
std::string FormatNumbered(MessageId number, const Arguments&... arguments) {
    return vl::FormatText(GetResourceString(number), {vl::TextArgument(arguments)...});
}
