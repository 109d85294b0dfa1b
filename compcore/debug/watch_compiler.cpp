/*
 * Compiles a watch expression through the session's port; a destructor clears the compiling flag
 * even when the compile throws.
 */
#include "watch_compiler.h"

int DriverWatchCompiler::CompileWatchExpression(const std::string& text, std::optional<ADDR24> programCounter,
                                                ADDR24& scope, bool& usedMain) {
    compiling_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{compiling_};
    return port_.Compile(text, programCounter, executionFile_(), board_, scope, usedMain);
}
