// The project's window lists: the recent-files list and the files open in
// editor windows, each with its window state, saved with the project and
// restored when it is loaded.
#include <cstdio>

#include "diskpath.h"
#include "profile.h"
#include "projects.h"

namespace {

constexpr const char* kRecentListSection = "MRU File List";
constexpr const char* kOpenFilesSection = "Open Files";
constexpr std::size_t kWindowPathText = kMaxPathText + 1;

// Section and key names of one entry: the recent file of a slot ("MRU 3",
// "MRU 3 X"), or an open file by its number ("OpenFile 7", "OpenFile 7 X";
// the path stands under a key named like the section).
struct EntryNames {
    std::string section;
    std::string path;
    std::string Key(const char* field) const { return section + " " + field; }
};

EntryNames RecentEntry(int slot) {
    EntryNames names;
    names.section = "MRU " + std::string(1, static_cast<char>('1' + slot));
    names.path = names.Key("Path");
    return names;
}

EntryNames OpenFileEntry(int number) {
    char text[24];
    std::snprintf(text, sizeof text, "OpenFile%2d", number);
    return EntryNames{text, text};
}

// The window state stored under an entry: its rectangle, then Top Row,
// Maximized and the caret, in the order they are written.
struct WindowFields {
    static void Read(const EntryNames& names, FileWindowRecord& record,
                     const std::string& file) {
        auto read = [&](const char* field) {
            return vl::GetPrivateProfileInt(names.section, names.Key(field), 0, file);
        };
        record.X = read("X");
        record.Y = read("Y");
        record.W = read("W");
        record.H = read("H");
        record.TopRow = static_cast<int16_t>(read("Top Row"));
        record.Maximized = static_cast<int16_t>(read("Maximized"));
        record.CursorRow = static_cast<int16_t>(read("Cursor Row"));
        record.CursorCol = static_cast<int16_t>(read("Cursor Col"));
    }

    template <typename WriteFunction>
    static void Write(const EntryNames& names, const FileWindowRecord& record,
                      WriteFunction write) {
        write(names.path, record.Path);
        write(names.Key("X"), std::to_string(record.X));
        write(names.Key("Y"), std::to_string(record.Y));
        write(names.Key("W"), std::to_string(record.W));
        write(names.Key("H"), std::to_string(record.H));
        write(names.Key("Top Row"), std::to_string(record.TopRow));
        write(names.Key("Maximized"), std::to_string(record.Maximized));
        write(names.Key("Cursor Row"), std::to_string(record.CursorRow));
        write(names.Key("Cursor Col"), std::to_string(record.CursorCol));
    }
};

FileWindowRecord RecordOfFrame(const EditorFrameInfo& frame) {
    FileWindowRecord record;
    record.Path = frame.path.substr(0, kMaxPathText);
    record.X = frame.left;
    record.Y = frame.top;
    record.W = frame.right - frame.left;
    record.H = frame.bottom - frame.top;
    record.Maximized = frame.maximized ? 1 : 0;
    record.TopRow = static_cast<int16_t>(frame.topLine);
    record.CursorRow = static_cast<int16_t>(frame.caret >> 16);
    record.CursorCol = static_cast<int16_t>(frame.caret & 0xFFFF);
    return record;
}

std::string FullPath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    return vl::CurrentDirectory() + path;
}

}  // namespace

void TVLProject::ReadWindows() {
    const std::string& file = module_.CurrentProjectFile;
    RecentFileList& recent = environment_.recentFiles;
    recent.Clear();
    // Only letters that name a slot, each once, and only slots that hold a
    // path: the order never points at an entry that is not there.
    recent.SetOrder(ReadText(kRecentListSection, "FileList", "", RecentFileList::kCapacity + 1));
    std::string kept;
    for (char letter : recent.Order()) {
        const int slot = RecentFileList::SlotOfLetter(letter);
        const EntryNames names = RecentEntry(slot);
        FileWindowRecord record;
        record.Path = vl::GetPrivateProfileString(names.section, names.path, "", kWindowPathText, file);
        if (record.Path.empty()) continue;
        WindowFields::Read(names, record, file);
        recent.Slot(slot) = record;
        kept += letter;
    }
    recent.SetOrder(kept);
    ReopenOpenFiles();
}

void TVLProject::ReopenOpenFiles() {
    const std::string& file = module_.CurrentProjectFile;
    const int32_t count = ReadInt(kOpenFilesSection, "Number Open", 0);
    for (int32_t number = 1; number <= count; ++number) {
        const EntryNames names = OpenFileEntry(number);
        FileWindowRecord record;
        record.Path = vl::GetPrivateProfileString(names.section, names.path, "", kWindowPathText, file);
        if (record.Path.empty()) return;
        WindowFields::Read(names, record, file);
        // A file that cannot be reopened is skipped and told after loading,
        // by its own full path (the failure may name only its folder).
        try {
            environment_.windows.ReopenFile(record);
        } catch (const xFileOpen&) {
            skippedFiles_.push_back(FullPath(record.Path));
        }
    }
}

void TVLProject::WriteWindows() {
    WriteSeries series(*this);
    const RecentFileList& recent = environment_.recentFiles;
    Write(kRecentListSection, "FileList", recent.Order());
    for (int position = 0; position < recent.GetRecentFileCount(); ++position) {
        const int slot = RecentFileList::SlotOfLetter(recent.Order()[static_cast<std::size_t>(position)]);
        const EntryNames names = RecentEntry(slot);
        WindowFields::Write(names, recent.GetRecentFile(position),
                            [&](const std::string& key, const std::string& value) {
                                Write(names.section, key, value);
                            });
    }
    int number = 0;
    for (const EditorFrameInfo& frame : environment_.windows.EditorFrames()) {
        if (frame.untitled) continue;
        const EntryNames names = OpenFileEntry(++number);
        WindowFields::Write(names, RecordOfFrame(frame),
                            [&](const std::string& key, const std::string& value) {
                                Write(names.section, key, value);
                            });
    }
    WriteNumber(kOpenFilesSection, "Number Open", number);
}
