// The compiler's face to the environment, as far as its settings go: which
// settings file is used, reading it at set-up and saving it, and the plain
// copies between the option dialogs (and the project) and the settings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "appglobals.h"
#include "cc_config.h"
#include "msgbox.h"
#include "regular_file.h"

// The directories that may hold the settings file, each with a trailing '/'
// (the environment's globals: program, current and configuration directory).
struct ConfigDirectories {
    std::string program;
    std::string current;
    std::string configuration;
};

inline ConfigDirectories ConfigDirectoriesOf(const vl::AppGlobals& globals) {
    return {globals.programDirectory, globals.currentDirectory, globals.configurationDirectory};
}

// The settings file chosen at set-up: where it is read from now and where a
// save writes it. The two differ only for an installed program folder that
// holds the only file: it is read from there, and saved to the user's
// configuration directory, which then holds it.
struct ConfigFileChoice {
    std::string path;      // CompilerConfigPath
    std::string readPath;  // empty: read `path`
    // Candidates passed over because the name holds no regular file of a
    // settings file's size (a FIFO, a device, a folder, a huge file): each
    // is left as it is.
    struct Refused {
        std::string path;
        vl::FileState state;
    };
    std::vector<Refused> refused;
};

inline constexpr const char* kCompilerConfigName = "vlw.cfg";

// The first of the program, current and configuration directory whose
// "vlw.cfg" (found without regard to case) is a regular file of at most
// kCompilerConfigBound bytes with read and write access; failing that, the
// program directory's file, unless the program directory does not allow a
// new file or its name holds something refused: then the configuration
// directory's, read from the program directory while only that one exists.
ConfigFileChoice ChooseCompilerConfigPath(const ConfigDirectories& directories);

// The option dialogs' view of the settings, in the order the dialogs pass them.
struct TypeCheckOptions {
    int16_t tcprot, tcptr, tcdmtn;
};
struct CompilerOptions {
    int16_t warn, index, ptr, stack, size, lit, mac, sym, cchexf;
    TypeCheckOptions typeChecks;
    int16_t romc;
};
struct StackHeapSizes {
    int16_t ustk, astk, heap, free;
};
struct LogicalAreaSizes {
    int16_t logrs, logxs;
};

// The compiler-entry state of the settings: the record and the chosen file.
class CompilerEntry {
public:
    explicit CompilerEntry(CompilerSettings& settings) : settings_(settings) {}

    // Chooses the settings file and reads it (defaults when it is missing);
    // a candidate refused on the way is told in a box, naming it.
    void ReadSettingsFile(const ConfigDirectories& directories, vl::MessageBoxes& boxes);
    // Writes every setting to CompilerConfigPath, making the configuration
    // directory when the file goes there; false when it cannot be written.
    // Nothing is written before a file was chosen.
    bool SaveCompilerConfig();

    CompilerOptions GetCompilerOptions() const;
    // Copies all but romc, which becomes 0: a nonzero romc comes only from the file.
    void SetCompilerOptions(const CompilerOptions& options);
    StackHeapSizes GetStackHeapSizes() const;
    void SetStackHeapSizes(const StackHeapSizes& sizes);
    LogicalAreaSizes GetLogicalAreaSizes() const;
    void SetLogicalAreaSizes(const LogicalAreaSizes& sizes);

    std::string CompilerConfigPath;

private:
    CompilerSettings& settings_;
};
