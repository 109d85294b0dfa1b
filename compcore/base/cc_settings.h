// The environment's settings that the compiler front end reads. The shell
// loads them from the registry at start-up (value names in the comments) and
// hands the record to the compiler modules; the start values below are the
// defaults of a fresh user.
#pragma once
#include <string>

struct FrontEndSettings {
    // "Velmora": "Max Errors", "Max Serious Warnings", "Max Trivial Warnings".
    // The message window shows at most these many entries of each kind; the
    // diagnostics list keeps at most serious + trivial + 1 warnings.
    int MaxErrors = 10;
    int MaxSeriousWarnings = 5;
    int MaxTrivialWarnings = 5;

    // "Velmora": "Assume Tarvex CPU". On: the start-up code calls "dkInitDebug"
    // and "premain" instead of the program's entry, and compiles target the Tarvex.
    bool AssumeTarvexCpu = true;

    // "Velmora Personality": "DefaultH", the library that the program prologue uses.
    std::string DefaultH = "default.h";

    // "Velmora Compiler": "No Bouncers" (xmem functions are entered without
    // root stubs, and the program's entry may lie in the xmem window) and
    // "Include Time Stamp" (the start-up code carries the compile time).
    bool NoBouncers = true;
    bool IncludeTimeStamp = true;
    // "String Literal Optimization": equal string literals share one entry;
    // "Storage Class Warning" (0 or 1): a local without a storage class is
    // reported; "Function Prototype Table Size": entries of the prototype pool.
    bool StringLiteralOptimization = true;
    int StorageClassWarning = 0;
    int FunctionPrototypeTableSize = 8192;

    // "Tarvex Specific File Locations": "DefaultLibDir", the library directory
    // file beside the program (compared in upper case).
    std::string DefaultLibDir = "Lib.dir";

    // "Velmora Compiler": "Library Key", the key that enciphers and deciphers
    // encrypted library files. It keeps library text from casual reading; it
    // is no protection, since every installation holds the same key.
    std::string LibraryKey = "Velmora source library";
};
