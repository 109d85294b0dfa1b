#include "vlwd_start.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main_frame.h"

namespace vl {

bool HasDisplay(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return false;
}

}  // namespace vl

int OwlMain(int argc, char** argv) {
    if (!vl::HasDisplay(argc, argv)) {
        std::fputs("vlwd: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    auto* client = new cMainWindow(nullptr, nullptr);
    cMainFrame frame("Velmora", client);
    frame.show();
    return application.exec();
}
