#include "compile_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "compile_driver_probe.h"
#include "compile_session_probe.h"
#include "driver_doubles.h"
#include "ide_settings_rig.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"

namespace {

using namespace vl;

// The compile commands' compiler port over a real compile session, on a
// copy of the fixture's program directory, compiling to files.
class SessionCompilerPortTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the session receives the folder's path before
    // the files are copied into it.
    SessionCompilerPortTest() {
        std::filesystem::copy(FixtureDirectory(), folder.Path(), std::filesystem::copy_options::recursive);
        environment.SetIncludeBios(false);
    }

    // Returns the port's result, where 0 is success. The flag decides whether the path is compiled
    // as a BIOS or as a main program.
    uint16_t Compile(const std::string& path, bool bios) {
        return port.CompileMainProgram({.path = path, .bios = bios, .mode = kCompileToFiles});
    }
    std::string Messages() { return DiagnosticMessages(session.CompileDiagnostics()); }

    // The order of these members matters: the session takes the folder's path and references to
    // the objects above it, and the port refers to the session. Being declared first, they are
    // built earlier and destroyed later than their users.
    TempFolder folder;
    FrontEndSettings settings;
    CompilerSettings config;
    CommunicationSettings communication;
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    RecordingMessageBoxes boxes;
    NoBoard board;
    NoProgress progress;
    NoLink link;
    CompileSession session{{.settings = settings,
                            .config = config,
                            .environment = environment,
                            .boxes = boxes,
                            .board = board,
                            .progress = progress,
                            .link = link,
                            .programDirectory = folder.Path(),
                            .biosSourcePath = folder.Path() + "bios/TarvexBios.c"}};
    // The port holds this by reference, so it must be declared before the port and outlive it.
    std::string biosFile;
    test::IdeSettingsRig ide{"compile_port_settings.reg"};
    // The buffer callback returns null, so sources are read from disk; the other two callbacks do
    // nothing but satisfy the constructor's checks.
    SessionCompilerPort port{{.session = session,
                              .communication = communication,
                              .project = project,
                              .biosFile = biosFile,
                              .settings = ide.settings,
                              .projectDefines = ProjectDefines::None(),
                              .clearAssemblyCaches = [] {},
                              .recordBiosBuild = [](bool) {},
                              .bufferOf = [](FrameEditor*) -> SourceEditBuffer* { return nullptr; }}};
};

// Each link the port cannot work without is asked for when it is made, by name.
TEST_F(SessionCompilerPortTest, AMissingLinkIsNamedWhenThePortIsMade) {
    const SessionCompilerLinks full{.session = session,
                                    .communication = communication,
                                    .project = project,
                                    .biosFile = biosFile,
                                    .settings = ide.settings,
                                    .projectDefines = ProjectDefines::None(),
                                    .clearAssemblyCaches = [] {},
                                    .recordBiosBuild = [](bool) {},
                                    .bufferOf = [](FrameEditor*) -> SourceEditBuffer* { return nullptr; }};
    // Shows that the full set is accepted, so a throw below can only come from the link that was
    // dropped.
    EXPECT_NO_THROW(SessionCompilerPort{full});
    // Each entry pairs the name expected in the message with a function that empties that
    // callback. The lambdas capture nothing, which lets them convert to plain function pointers.
    const std::pair<const char*, void (*)(SessionCompilerLinks&)> cases[] = {
        {"clearAssemblyCaches", [](SessionCompilerLinks& l) { l.clearAssemblyCaches = nullptr; }},
        {"recordBiosBuild", [](SessionCompilerLinks& l) { l.recordBiosBuild = nullptr; }},
        {"bufferOf", [](SessionCompilerLinks& l) { l.bufferOf = nullptr; }},
    };
    for (const auto& [name, drop] : cases) {
        // A fresh copy per case keeps the other links in place, so one is missing at a time.
        SessionCompilerLinks links = full;
        drop(links);
        try {
            SessionCompilerPort port{links};
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << name << " was not asked for";
        } catch (const std::invalid_argument& missing) {
            EXPECT_NE(std::string(missing.what()).find(name), std::string::npos) << missing.what();
        }
    }
}

// "Zero Pad Bin File" on: the flat image holds zeros from physical 0 up to
// the first byte written; off: it starts at that byte. The bytes from there
// on are the same.
TEST_F(SessionCompilerPortTest, ZeroPadBinFileDecidesWhereTheFlatImageStarts) {
    // The BIOS comes first because the program below loads the address of bios_idle, a symbol it
    // does not define itself.
    ASSERT_EQ(Compile(folder.Path() + "bios/TarvexBios.c", true), 0) << Messages();
    const std::string program = folder.AddFile("prog.c", "#asm\nmain::\n ld hl, bios_idle\n ret\n#endasm\n");
    const std::string bin = folder.Path() + "prog.BIN";

    ide.settings.zeroPadBinFile = true;
    ASSERT_EQ(Compile(program, false), 0) << Messages();
    const std::string padded = ReadWholeFile(bin);
    // The lowest address written is the point where the padded image should change from filler to
    // content.
    const uint32_t lowest = CompileDriverProbe::Images(CompileSessionProbe::DriverOf(session)).LowestAddress();
    // At zero there would be no padding, and both settings would give the same file, so the
    // comparison would prove nothing.
    ASSERT_GT(lowest, 0u);
    // Some content must follow the padding, or the comparison of the remaining bytes would be
    // empty.
    ASSERT_GT(padded.size(), lowest);

    ide.settings.zeroPadBinFile = false;
    ASSERT_EQ(Compile(program, false), 0) << Messages();
    const std::string unpadded = ReadWholeFile(bin);
    // The second compile must start at the same address, otherwise the offset taken from the first
    // would not fit its image.
    EXPECT_EQ(CompileDriverProbe::Images(CompileSessionProbe::DriverOf(session)).LowestAddress(), lowest);
    // As an example, a lowest address of 0x100 and a padded size of 0x500 would leave 0x400 bytes
    // without padding.
    EXPECT_EQ(unpadded.size(), padded.size() - lowest);
    EXPECT_EQ(unpadded, padded.substr(lowest));
    // The string is built from a count and a character, because a literal of zero bytes would end
    // at its first one.
    EXPECT_EQ(padded.substr(0, lowest), std::string(lowest, '\0'));

    // And back on: the setting is read at every compile.
    ide.settings.zeroPadBinFile = true;
    ASSERT_EQ(Compile(program, false), 0) << Messages();
    EXPECT_EQ(ReadWholeFile(bin), padded);
}

}  // namespace
