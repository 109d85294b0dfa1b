/*
 * Exercises the loading and saving of the environment's settings through a real file in a
 * temporary folder. Each test starts with a store on that file and a settings object that refers
 * to the store and to the fixture's records. A typical test plants raw values through the store,
 * lets the settings object read or write, then checks the settings object's fields, the records or
 * the store. Where the file itself matters, a second store reads it again, so a value that stayed
 * in memory cannot pass for a saved one. The last test puts damaged and special files in place and
 * opens the pair anew for each.
 */
#include "ide_settings.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>


#include "temp_folder.h"
#include "recording_message_boxes.h"
#include "plain_link_settings.h"
#include "registry_values.h"

namespace {

using namespace vl;

const char kPersonality[] = "Software\\Mervane\\VLW\\Tarvex\\7.21P\\Velmora Personality";

// The settings object holds references to the store and to the records, so the members are
// declared before it and, being destroyed in reverse order, outlive it.
class Settings : public ::testing::Test {
protected:
    Settings() { Open(); }

    // May be called again to imitate a program start: the file is read anew, but the records keep
    // what earlier loads put into them. Between the two assignments the old settings object refers
    // to a store that is gone, so nothing may use it there.
    void Open() {
        store_ = std::make_unique<RegistryStore>(folder_.Path() + "settings.reg");
        settings_ = std::make_unique<IdeSettings>(
            SettingsTargets{.store = *store_, .frontEnd = frontEnd_, .files = files_, .stdio = stdio_, .link = link_},
            SettingsContext{"/opt/vlw/", "/home/u/", "7.21P", 96});
    }
    // A store on the same file, to see what was written.
    RegistryStore Reread() const { return RegistryStore(folder_.Path() + "settings.reg"); }
    // The version key in this path has to match the one given to the settings object in Open(), or
    // the tests would plant values where it does not look.
    static std::string SectionPath(const char* section) {
        return std::string("Software\\Mervane\\VLW\\Tarvex\\7.21P\\") + section;
    }
    // Makes the key when it is missing, so it serves to plant values as well as to read them. The
    // result is dereferenced unchecked.
    RegistryStore::Key Section(const char* section) { return *store_->CreateKey(SectionPath(section)); }

    TempFolder folder_;
    FrontEndSettings frontEnd_;
    EnvironmentFileSettings files_;
    StdioWindowOptions stdio_;
    PlainLinkSettings link_;
    std::unique_ptr<RegistryStore> store_;
    std::unique_ptr<IdeSettings> settings_;
};

TEST_F(Settings, AFreshUserGetsTheDefaultsAndTheDocumentPathsAreWrittenAtOnce) {
    settings_->LoadSettings();
    EXPECT_EQ(settings_->distribution, "Velmora Dist. 7.21P");
    EXPECT_EQ(settings_->zoomed, 1);
    // The outer parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ((std::array<int, 4>{settings_->left, settings_->top, settings_->right, settings_->bottom}),
              (std::array<int, 4>{0, 0, 640, 480}));
    EXPECT_EQ(frontEnd_.MaxErrors, 10);
    EXPECT_EQ(frontEnd_.MaxSeriousWarnings, 5);
    EXPECT_EQ(frontEnd_.MaxTrivialWarnings, 5);
    EXPECT_EQ(settings_->maxRows, 32);
    EXPECT_EQ(settings_->helpFile, "help/vlw.html");
    EXPECT_EQ(settings_->helpIRFile, "help/vl_asm.html");
    EXPECT_EQ(files_.ProjectPath, "/opt/vlw/default.vlp");
    EXPECT_EQ(files_.ColdLoaderFileName, "bios/coldload.bin");
    EXPECT_EQ(settings_->startLocation, "/home/u/");
    EXPECT_EQ(settings_->customColors[3], kWhite);

    // The document paths reach the file before anything is saved.
    RegistryStore other = Reread();
    auto key = other.OpenKey(kPersonality);
    ASSERT_TRUE(key);
    EXPECT_EQ(other.ReadText(*key, "DefaultURL"), "/opt/vlw/docs/default.htm");
    // Comparing the whole list also shows that loading wrote no other value into this section.
    EXPECT_EQ(other.ValueNames(*key), (std::vector<std::string>{"DefaultURL", "DefaultOperatorURL",
                                                               "DefaultKeywordURL", "DefaultFunctionURL"}));
}

TEST_F(Settings, ColoursReadFromTheirText) {
    struct Case {
        const char* stored;
        int32_t useDefault;
        uint32_t color;
    };
    // A number keeps only its low byte: 300 is 0x12C, which leaves 0x2C, or 44. Both "Default" and
    // a text that does not parse set the flag and leave the colour as it was.
    const Case cases[] = {
        {"255,0,0", 0, Rgb(255, 0, 0)},
        {"300,0,0", 0, Rgb(44, 0, 0)},
        {"Default", 1, 0x123456},
        {"abc", 1, 0x123456},
    };
    for (const Case& c : cases) {
        store_->WriteText(Section("Velmora Editor"), "Foreground", c.stored);
        // Starts with the flag clear and a recognisable colour, so that a flag being set and a
        // colour being left alone both show.
        ColorSetting setting{0, 0x123456};
        settings_->ReadColorSetting("Velmora Editor", "Foreground", setting);
        EXPECT_EQ(setting.useDefault, c.useDefault) << c.stored;
        EXPECT_EQ(setting.color, c.color) << c.stored;
    }
    settings_->WriteColorSetting("Velmora Editor", "Foreground", {0, Rgb(1, 2, 3)});
    EXPECT_EQ(store_->ReadText(Section("Velmora Editor"), "Foreground"), "1,2,3");
}

TEST_F(Settings, FontHeightInPointsBecomesPixelsAndBack) {
    store_->WriteNumber(Section("Velmora Editor"), "Font Height", 10);
    FontSetting font;
    settings_->ReadFontSetting("Velmora Editor", font);
    // At 96 pixels per inch, 10 points are 10 * 96 / 72 = 13.33 pixels, and the expected size is
    // the next whole number, 14, negative as a character height. On the way back 14 * 72 / 96 =
    // 10.5 is stored as 10, so the round trip keeps the point size.
    EXPECT_EQ(font.height, -14);
    EXPECT_EQ(font.faceName, "Courier New");
    EXPECT_EQ(font.weight, 400);
    EXPECT_EQ(font.charSet, 1);
    // Removes the planted height of 10, so that the 10 read below can only come from
    // WriteFontSetting.
    store_->DeleteKey(SectionPath("Velmora Editor"));
    settings_->WriteFontSetting("Velmora Editor", font);
    EXPECT_EQ(store_->ReadNumber(Section("Velmora Editor"), "Font Height"), 10u);
    EXPECT_FALSE(HasValue(*store_, Section("Velmora Editor"), "Character Set"));
}

TEST_F(Settings, APlacementNeedsARectangle) {
    WindowPlacementRecord record;
    settings_->ReadPlacementSetting("Velmora Watch Window", record);  // all four 0
    EXPECT_EQ(record.state, kPlacementNothing);

    auto key = Section("Velmora Watch Window");
    store_->WriteNumber(key, "Left", 10);
    store_->WriteNumber(key, "Top", 20);
    store_->WriteNumber(key, "Right", 300);
    store_->WriteNumber(key, "Bottom", 400);
    store_->WriteNumber(key, "Open", 1);
    settings_->ReadPlacementSetting("Velmora Watch Window", record);
    // The same record moves from no placement to a rectangle once the stored edges are no longer
    // all zero.
    EXPECT_EQ(record.state, kPlacementRectangleOnly);
    EXPECT_EQ(record.normalPosition, (PlacementRect{10, 20, 300, 400}));
    EXPECT_EQ(record.open, 1);
}

// The stored number is an upper limit, not a promise: five announced with two present gives two,
// and one announced with two present gives the first. An entry of 90 characters is cut to 79
// rather than dropped.
TEST_F(Settings, HistoriesKeepWhatIsPresentUpToTheirCount) {
    auto key = Section("Velmora Environment");
    store_->WriteNumber(key, "Number of Find Strings", 5);
    store_->WriteText(key, "Find Strings", "a,b");
    store_->WriteNumber(key, "Number of Dump Strings", 2);
    store_->WriteText(key, "Dump Strings", std::string(90, 'x'));
    store_->WriteNumber(key, "Number of File Strings", 1);
    store_->WriteText(key, "File Strings", "one,two");
    // A list sized from this number before looking at the text would ask for two thousand million
    // entries; the one entry present is the expected result.
    store_->WriteNumber(key, "Number of Dasm Strings", 2000000000);
    store_->WriteText(key, "Dasm Strings", "d");
    settings_->ReadHistoryLists();
    EXPECT_EQ(settings_->History(HistoryKind::Find), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(settings_->History(HistoryKind::Dump), (std::vector<std::string>{std::string(79, 'x')}));
    EXPECT_EQ(settings_->History(HistoryKind::File), (std::vector<std::string>{"one"}));
    EXPECT_EQ(settings_->History(HistoryKind::Dasm), (std::vector<std::string>{"d"}));

    settings_->History(HistoryKind::Replace).clear();
    settings_->History(HistoryKind::Find) = {"p", "q"};
    settings_->WriteHistoryLists();
    // An emptied list has to store a count of 0, or its former entries could come back at the next
    // load.
    EXPECT_EQ(store_->ReadNumber(key, "Number of Replace Strings"), 0u);
    EXPECT_EQ(store_->ReadText(key, "Find Strings"), "p,q");
    EXPECT_EQ(store_->ReadNumber(key, "Number of Find Strings"), 2u);
}

TEST_F(Settings, CustomColoursAndMessageRowsHaveFloors) {
    store_->WriteText(Section("Velmora Environment"), "CustomColor3", "x");
    store_->WriteText(Section("Velmora Environment"), "CustomColor4", "1,2,3");
    store_->WriteNumber(Section("Velmora Compiler"), "Max Rows", 0);
    settings_->LoadSettings();
    EXPECT_EQ(settings_->customColors[3], kWhite);
    EXPECT_EQ(settings_->customColors[4], Rgb(1, 2, 3));
    // The stored 0 becomes 0 + 1 = 1 row, which is then raised to the minimum of 2.
    EXPECT_EQ(settings_->maxRows, 2);
}

// A path already in the record before loading, such as one given at start, wins over the stored
// one. Only an empty path lets the stored value in.
TEST_F(Settings, TheProjectIsNotReadWhenOneWasGiven) {
    store_->WriteText(Section("Tarvex Specific File Locations"), "Project", "/stored.vlp");
    files_.ProjectPath = "/given.vlp";
    settings_->LoadSettings();
    EXPECT_EQ(files_.ProjectPath, "/given.vlp");
    files_.ProjectPath.clear();
    settings_->LoadSettings();
    EXPECT_EQ(files_.ProjectPath, "/stored.vlp");
}

// A text over its limit is replaced by the default, not cut as a history entry is. Each value has
// its own limit: 64 characters are too many for the distribution, while eight still fit the code
// top.
TEST_F(Settings, ATooLongTextReadsAsTheDefault) {
    store_->WriteText(Section("Velmora Personality"), "Distribution", std::string(64, 'd'));
    store_->WriteText(Section("Velmora Download Configuration"), "Root Code Top", "12345678");
    settings_->LoadSettings();
    EXPECT_EQ(settings_->distribution, "Velmora Dist. 7.21P");
    EXPECT_EQ(settings_->rootCodeTop, "12345678");
}

TEST_F(Settings, SavingWritesTheValuesInMemoryAndReadsBackTheSame) {
    settings_->LoadSettings();
    frontEnd_.MaxErrors = 33;
    frontEnd_.DefaultH = "my.h";
    files_.ProjectPath = "/w/p.vlp";
    files_.DefaultBiosName = "MyBios.c";
    files_.BiosFileName = "/w/project_bios.c";  // the project's: not the environment's "DefaultBIOS"
    settings_->maxRows = 40;
    settings_->tabs = 8;
    link_.SetPacketLogging(true);
    // Needs more than 16 bits, so a value cut to a short would show.
    link_.SetPilotBiosAddress(0x12345);
    settings_->Look(WindowKind::DebugEditor).extras[2] = ColorSetting{0, Rgb(9, 8, 7)};
    settings_->Placement(PlacementKind::Stack).normalPosition = {1, 2, 3, 4};
    settings_->History(HistoryKind::Dasm) = {"0x100"};
    settings_->SaveSettings(FrameState{false, false, {5, 6, 700, 500}});

    // Fresh records and a second store on the file: what is found below must have gone through the
    // file.
    FrontEndSettings frontEnd;
    EnvironmentFileSettings files;
    StdioWindowOptions stdio;
    PlainLinkSettings link;
    RegistryStore store = Reread();
    IdeSettings again(
        SettingsTargets{.store = store, .frontEnd = frontEnd, .files = files, .stdio = stdio, .link = link},
        SettingsContext{"/opt/vlw/", "/home/u/", "7.21P", 96});
    again.LoadSettings();
    EXPECT_EQ(frontEnd.MaxErrors, 33);
    EXPECT_EQ(frontEnd.DefaultH, "my.h");
    EXPECT_EQ(files.ProjectPath, "/w/p.vlp");
    EXPECT_EQ(files.DefaultBiosName, "MyBios.c");
    EXPECT_EQ(files.BiosFileName, "");
    EXPECT_EQ(again.maxRows, 40);
    EXPECT_EQ(again.tabs, 8);
    EXPECT_TRUE(link.PacketLogging());
    EXPECT_EQ(link.GetPilotBiosAddress(), 0x12345u);
    EXPECT_EQ(again.Look(WindowKind::DebugEditor).extras[2], (ColorSetting{0, Rgb(9, 8, 7)}));
    // The state was never set before saving; it follows from the non-zero rectangle that was read
    // back.
    EXPECT_EQ(again.Placement(PlacementKind::Stack).state, kPlacementRectangleOnly);
    EXPECT_EQ(again.History(HistoryKind::Dasm), (std::vector<std::string>{"0x100"}));
    EXPECT_EQ(again.zoomed, 0);
    EXPECT_EQ((std::array<int, 4>{again.left, again.top, again.right, again.bottom}),
              (std::array<int, 4>{5, 6, 700, 500}));
}

// The rectangle of a maximized frame fills the screen and must not replace the stored one.
TEST_F(Settings, AMaximizedFrameKeepsTheStoredRectangle) {
    auto key = Section("Velmora");
    store_->WriteNumber(key, "Left", 11);
    settings_->LoadSettings();
    settings_->SaveSettings(FrameState{true, false, {0, 0, 1920, 1080}});
    EXPECT_EQ(store_->ReadNumber(key, "Zoomed"), 1u);
    EXPECT_EQ(store_->ReadNumber(key, "Left"), 11u);
    // Writing the loaded rectangle back would also leave 11 in "Left"; the missing "Right" shows
    // that no rectangle was written at all.
    EXPECT_FALSE(HasValue(*store_, key, "Right"));
}

// A settings file that is no regular file, or that holds unreadable lines,
// is told in one box at start-up; a damaged file is kept first, and the box
// names both files. The same damage found again is not told again.
TEST_F(Settings, ProblemsOfTheSettingsFileAreToldOnceNamingTheFiles) {
    const std::string file = folder_.Path() + "settings.reg";
    const std::string damaged = "[Software]\nnot a setting\n";
    // Imitates one program start on whatever lies at the path and returns the boxes it showed.
    auto start = [&] {
        Open();
        settings_->LoadSettings();  // writes at once: the damaged file is kept before
        RecordingMessageBoxes boxes;
        settings_->ReportFileProblems(boxes);
        return boxes.shown;
    };
    folder_.AddFile("settings.reg", damaged);
    auto shown = start();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(file + " could not be read (1 of them)"), std::string::npos) << shown[0].text;
    // The full stop after "bad" belongs to the sentence and pins the name, since "bad-2" would not
    // match.
    EXPECT_NE(shown[0].text.find("kept as " + file + ".bad."), std::string::npos) << shown[0].text;
    std::ifstream copy(file + ".bad", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), damaged);
    EXPECT_EQ(RegistryStore(file).DamagedLineCount(), 0);  // saved over, clean

    // The same bytes as before: the copy already kept serves, so neither a box nor a second copy
    // is expected.
    folder_.AddFile("settings.reg", damaged);
    EXPECT_TRUE(start().empty());
    EXPECT_FALSE(std::filesystem::exists(file + ".bad-2"));

    // The path must be free, because mkfifo fails on an existing name.
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    // An ordinary blocking open of a pipe for reading waits for a writer, so a store that opened
    // it that way would hang here.
    shown = start();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(file + " is not a regular file"), std::string::npos) << shown[0].text;
    struct stat info {};
    // Looks at the path itself: the pipe must still be there, not replaced by a regular file when
    // the settings were written.
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // A missing file is the normal state of a new user and is not reported.
    std::filesystem::remove(file);
    EXPECT_TRUE(start().empty());
}

}  // namespace
