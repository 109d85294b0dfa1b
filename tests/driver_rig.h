// The compiler, its compile driver and its entry points wired as a compile
// session wires them, over a temporary program directory, with no board, no
// line table, no link and recorded boxes. For the driver room's own tests,
// which sit below the session room; a fixture derives from it and fills the
// folder.
#pragma once

#include "cc_fioz8.h"
#include "cc_goentry.h"
#include "counting_progress.h"
#include "driver_doubles.h"
#include "msgbox.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"

struct DriverRig {
    TempFolder folder;
    FrontEndSettings settings;
    CompilerSettings config;
    CommunicationSettings communication;
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    NoBoard board;
    NoLineTable lineTable;
    NoLink link;
    CountingProgress progress;
    vl::RecordingMessageBoxes boxes;
    Compiler compiler{{.settings = settings,
                       .config = config,
                       .environment = environment,
                       .board = board,
                       .lineTable = lineTable,
                       .boxes = boxes,
                       .progress = progress,
                       .driver = driver,
                       .programDirectory = folder.Path()}};
    CompileDriver driver{{.compiler = compiler, .link = link, .progress = progress}};
    CompileEntryPoints entry{{.driver = driver,
                              .boxes = boxes,
                              .programDirectory = folder.Path(),
                              .biosSourcePath = folder.Path() + "bios/TarvexBios.c"}};
};
