// The shared library as vlwd loads it: by name, into a process that already
// uses the process-wide state (the text catalogue, the globals).
#include <dlfcn.h>
#include <elf.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "envsettings.h"
#include "resources.h"
#include "temp_folder.h"

namespace {

using ShowTCFunction = bool (*)(const char*, TargetlessBoardConfig*, void*);

// The names of the symbols a shared library defines for others (its dynamic
// symbol table, global or weak, defined).
std::vector<std::string> ExportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
            const Elf64_Sym& symbol = symbols[k];
            const int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            names.emplace_back(image.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

class Tethrel : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = dlopen(TETHREL_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        showTC_ = reinterpret_cast<ShowTCFunction>(dlsym(library_, "ShowTC"));
        ASSERT_NE(showTC_, nullptr);
        setenv("VLW_SETTINGS_FILE", (folder_.Path() + "settings.reg").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VLW_SETTINGS_FILE");
        if (library_) dlclose(library_);
    }
    TempFolder folder_;
    void* library_ = nullptr;
    ShowTCFunction showTC_ = nullptr;
};

TEST_F(Tethrel, ExportsShowTCAloneAndRefusesANullRecord) {
    EXPECT_EQ(ExportedSymbols(TETHREL_PATH), std::vector<std::string>{"ShowTC"});
    EXPECT_FALSE(showTC_("Software\\Mervane\\VLW\\Tarvex\\", nullptr, nullptr));
    EXPECT_FALSE(showTC_(nullptr, nullptr, nullptr));
}

// A language module of the test's own: the library's messages must come from it.
class MarkedStrings final : public vl::StringSource {
public:
    const char* Find(int number) const override {
        return number == 6300 ? "from the program's module: %s" : english_.Find(number);
    }

private:
    vl::EnglishStrings english_;
};

// Runs `step` once the event loop (the modal dialog's) is running.
void Later(std::function<void()> step) { QTimer::singleShot(20, qApp, std::move(step)); }

TEST_F(Tethrel, UsesTheTextModuleTheProgramInstalled) {
    MarkedStrings strings;
    vl::InstallStrings(&strings);
    std::string shownText;
    // In the dialog: a new board with the ID of a listed board, whose
    // message is one of the library's numbered texts.
    Later([&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QRadioButton*>("SpecifyParameters")->click();
        dialog->findChild<QLineEdit*>("ID")->setText("0x0101");
        Later([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) {
                shownText = box->text().toStdString();
                box->accept();
            }
        });
        dialog->findChild<QToolButton*>("NBOk")->click();
        dialog->findChild<QToolButton*>("NBCancel")->click();
        dialog->findChild<QPushButton*>("CancelButton")->click();
    });
    TargetlessBoardConfig record{};
    EXPECT_FALSE(showTC_("Software\\Mervane\\VLW\\Tarvex\\", &record, nullptr));
    vl::InstallStrings(nullptr);
    EXPECT_EQ(shownText, "from the program's module: Board 0x0101");
    EXPECT_STREQ(record.BoardName, "Board 0x0101");
}

}  // namespace
