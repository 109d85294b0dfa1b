// The open editors as the compile driver finds them (the compiler's
// EditorLinesLookup): an editor is found by the on-disk path of its file;
// flag 2 brings it to the front, opening one when none shows the file.
#pragma once
#include <functional>

#include "cc_sourceeditors.h"
#include "text_edit.h"

class EditorLinesFromViews final : public EditorLinesLookup {
public:
    // open: shows the file in an editor, active (opened when none shows it).
    // fallback: the editor for a nameless request (the program being
    // debugged, else the last active one), or null.
    EditorLinesFromViews(cEditViews& views, std::function<void(const std::string&)> open,
                         std::function<cTextEdit*()> fallback)
        : views_(views), open_(std::move(open)), fallback_(std::move(fallback)) {}

    EditorLines* GetEditor(const char* fileName, int flags) override {
        if (!fileName) {
            cTextEdit* editor = fallback_ ? fallback_() : nullptr;
            return editor ? &editor->Seam() : nullptr;
        }
        const std::string path = ResolveSourcePath(fileName);
        if ((flags & 2) && open_) open_(path);
        cTextEdit* editor = cTextEdit::Of(views_.FindByFile(path));
        return editor ? &editor->Seam() : nullptr;
    }

    bool EditorTextModified(const char* fileName) override {
        cTextEditCore* editor = views_.FindByFile(ResolveSourcePath(fileName));
        return editor && editor->File().IsModified();
    }

private:
    cEditViews& views_;
    std::function<void(const std::string&)> open_;
    std::function<cTextEdit*()> fallback_;
};
