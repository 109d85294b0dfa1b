/*
 * Joins the reading, macro and directive layers into one front end, carries a compilation from the
 * reset of its tables to the end of its input, and supplies the simple neighbours used when a
 * program is only preprocessed. BeginCompilation has to come before the first NextParserLine,
 * which is then called until it answers false; EndCompilation closes the line sources. In a
 * preprocess-only run, constant expressions and text directives go from the neighbours back to the
 * PreprocessOnlyFrontEnd object, which passes them to the handlers its factories made.
 */
#include "cc_frontend.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>


// ---- the preprocessor's directives ----

void PreprocessorDirectives::Undefine() {
    char name[kNameBufferSize];
    // With no identifier at the cursor, the word found there goes into the report instead. That
    // word is a temporary string, which lives until the reporting call has returned.
    if (ReadIdentifier(scan_.Identifiers(), name, false))
        macros_.RemoveMacro(name);
    else
        ReportAndSkipName(scan_, reports_, WordAtScanCursor(scan_).c_str());
}

// ---- the front end ----

CompilerFrontEnd::CompilerFrontEnd(const FrontEndSettings& settings, const FrontEndNeighbours& neighbours,
                                   vl::MessageBoxes& boxes, vl::ProgressText* progress, AsmTokenizer* asmTokenizer,
                                   MacroDefinitionLog* macroLog)
    : settings(settings),
      diagnostics(settings, this),
      status(boxes, progress),
      reporter(diagnostics, scan),
      blocks(diagnostics, reporter),
      libraryLinks{.status = status, .diagnostics = diagnostics, .host = *this, .classes = scan.CharClassTable},
      libraryIndexes(libraryLinks),
      moduleSources(settings, neighbours.services, neighbours.pendingNames, diagnostics, reporter, status),
      sources(diagnostics, status, settings, reporter, blocks, scan, neighbours.services, libraryIndexes,
              moduleSources, *this),
      reader(sources, scan, blocks, reporter, *this, this, asmTokenizer),
      preprocessorScan(reader, scan, blocks, diagnostics),
      preprocessorReports(reporter),
      macros(preprocessorReports, macroLog),
      expander(macros, preprocessorScan, pools, preprocessorReports),
      conditions(preprocessorReports),
      lines(preprocessorScan, macros, expander, conditions, neighbours.parser, neighbours.biosSymbols,
            preprocessorReports),
      predefined(macros, expander, neighbours.predefinedSources, diagnostics, clock),
      preprocessorDirectives(preprocessorScan, preprocessorReports, macros, expander),
      dispatch({.scan = scan, .reporter = reporter, .diagnostics = diagnostics, .reader = reader, .sources = sources,
                .macros = preprocessorDirectives, .parser = neighbours.parser, .target = neighbours.target,
                .driver = neighbours.driver}),
      neighbours_(neighbours) {
    // The expander's constructor has already entered itself in these services as owner of the
    // slots. Reader and reporter join it here, before any text is expanded.
    pools.services.refill = &reader;
    pools.services.errors = &reporter;
    // Called from the body because the LibraryHost answers use neighbours_, which is initialised
    // after all the public members.
    libraryIndexes.CreateLibraryIndexes();
}

void CompilerFrontEnd::ReportFatalErrorAt(int line, int column, const char* text) {
    // The text is passed as an argument of "%s", so a percent sign in it is printed and not read
    // as a format.
    reporter.ReportFatalErrorAt(static_cast<uint16_t>(line), static_cast<uint16_t>(column), "%s", text);
}

uint16_t CompilerFrontEnd::ReadLibraryDirectory(const std::string& programDirectory) {
    // Set before the read, so that a LibraryHost request made during it already gets the new path.
    libraryDirectoryFile_ = DefaultLibraryDirectoryFile(programDirectory, settings);
    return libraryIndexes.ReadLibraryDirectory(programDirectory);
}

// The tables of the front end as every compilation starts them.
void CompilerFrontEnd::BeginCompilation(bool withPrologue) {
    diagnostics.Reset();
    sources.Reset();
    scan.Reset();
    reporter.Reset();
    conditions.Reset();
    dispatch.Reset();
    predefined.DefinePredefinedMacros();
    libraryIndexes.ResetLibraryUseFlags();
    // Follows the definition of the predefined macros, as these are what it updates.
    predefined.UpdatePositionMacros(0, 0, 0);
    sources.BeginSourceInput(1, 1);
    if (!withPrologue) sources.SkipPrologue();
}

void CompilerFrontEnd::DefineMacro(const char* name, const char* text) { macros.DefineMacro(name, text); }

bool CompilerFrontEnd::NextParserLine() {
    for (;;) {
        // The program's end is not the end: the library bodies follow it.
        if (scan.EndOfInput && !sources.ContinueAfterProgram()) return false;
        ReadActiveLine();
        // A last line without a line end arrives together with EndOfInput and is still handed on;
        // the next call then deals with the end. An empty line at the end goes round the loop
        // instead, to the library bodies or to false.
        if (!scan.EndOfInput || *scan.LineStart) break;
    }
    ProcessDirectives();
    return true;
}

void CompilerFrontEnd::EndCompilation() { sources.EndSourceInput(); }

// ---- a run that only preprocesses ----

PreprocessOnlyNeighbours::PreprocessOnlyNeighbours(const FrontEndSettings& settings,
                                                   const PreprocessOnlyHandlers& handlers)
    : tarvex(settings.AssumeTarvexCpu), expressions_(handlers.expressions), texts_(handlers.texts) {}

bool PreprocessOnlyNeighbours::OpenProgram(const std::string& path) {
    if (!programText_.Open(path)) return false;
    programChars_.View(programText_.Text());
    // A stream that has met its end refuses further reads until its state is cleared, so a second
    // program could not be read without this.
    program_.clear();
    mainFile_ = path;
    return true;
}

void PreprocessOnlyNeighbours::RestoreCodeAttributes(uint32_t saved) {
    // Undoes SaveCodeAttributes, which keeps first in the low byte and second in the byte above:
    // 0x12 and 0x34 are saved as 0x3412 and come back as 0x12 and 0x34.
    codeAttributes.first = static_cast<uint8_t>(saved);
    codeAttributes.second = static_cast<uint8_t>(saved >> 8);
}

int32_t PreprocessOnlyNeighbours::EvaluateConstantExpression() { return expressions_.EvaluateConstantExpression(); }

void PreprocessOnlyNeighbours::Need(const std::string& name) {
    // Only waiting names are compared, so one that PopPendingGlobal has taken can be added again.
    if (std::find(pending_.begin(), pending_.end(), name) == pending_.end()) pending_.push_back(name);
}

void PreprocessOnlyNeighbours::PruneResolvedGlobals() {
    const MLibMaster* index = libraries_ ? libraries_->ModuleIndex.get() : nullptr;
    // Without watched libraries or a module index, every name stays pending.
    if (!index) return;
    std::erase_if(pending_, [&](const std::string& name) {
        // A name is dropped only if the index has an entry for it and that entry is marked as
        // linked; the others keep their order.
        const MModEntry* module = index->Find(ModName(MVString(std::string_view(name))));
        return module && (module->flags & MModEntry::kLinked);
    });
}

bool PreprocessOnlyNeighbours::PopPendingGlobal(std::string& name) {
    if (pending_.empty()) return false;
    // Copied before the erase, which destroys the element. When the list is empty, the caller's
    // string is left as it was.
    name = pending_.front();
    pending_.erase(pending_.begin());
    return true;
}

// The neighbours only store references to this object, whose evaluator_ and texts_ are made last,
// so no directive may be processed before the constructor ends. makeEvaluator must hold a
// function, since calling an empty one throws; makeTexts may be empty.
PreprocessOnlyFrontEnd::PreprocessOnlyFrontEnd(const FrontEndSettings& settings,
                                               const DirectiveEvaluatorFactory& makeEvaluator,
                                               vl::MessageBoxes& boxes, vl::ProgressText* progress, AsmTokenizer* asmTokenizer,
                                               const TextDirectiveFactory& makeTexts)
    : neighbours(settings, {.expressions = *this, .texts = *this}),
      frontEnd(settings, neighbours.Neighbours(), boxes, progress, asmTokenizer),
      evaluator_(makeEvaluator(frontEnd)),
      texts_(makeTexts ? makeTexts(frontEnd, neighbours) : nullptr) {
    // Until this call PruneResolvedGlobals drops nothing. The indexes belong to frontEnd, which is
    // made after the neighbours.
    neighbours.WatchLinkedModules(&frontEnd.libraryIndexes);
}
