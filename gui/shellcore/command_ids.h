// The command ids of the environment, declared once. The command table, the
// menus, the toolbar and every window that answers a command use these names;
// no other file spells an id as a number.
#pragma once

namespace vl {

enum CommandId : int {
    // Files and projects.
    kCmOpenRecentFirst = 10,
    kCmOpenRecentLast = 18,
    kCmFileClose = 26,
    kCmProjectNew = 200,
    kCmProjectOpen = 201,
    kCmProjectClose = 202,
    kCmProjectSave = 204,
    kCmProjectSaveAs = 205,
    kCmExit = 24310,
    kCmFileNew = 24331,
    kCmFileOpen = 24332,
    kCmFileSave = 24333,
    kCmFileSaveAs = 24334,
    kCmFilePrint = 24337,
    kCmFilePrintSetup = 24338,
    kCmFilePrintPreview = 24340,
    // Editing.
    kCmEditCut = 31,
    kCmEditCopy = 32,
    kCmEditPaste = 33,
    kCmEditUndo = 34,
    kCmEditRedo = 35,
    kCmEditFind = 40,
    kCmEditReplace = 41,
    kCmEditFindNext = 42,
    kCmGotoLine = 43,
    // Compiling.
    kCmCompileAlternate = 51,
    kCmLoadBios = 55,
    kCmToggleIncludeRst = 56,
    kCmCompileTargetless = 57,
    kCmToggleIncludeBios = 58,
    kCmTargetlessSetup = 59,
    kCmLoadBiosAlternate = 70,
    kCmCompileToTarget = 1250,
    // Running and debugging.
    kCmEditMode = 30,
    kCmResetProgram = 60,
    kCmRun = 61,
    kCmRunNoPolling = 62,
    kCmStopProgram = 63,
    kCmStepOver = 65,
    kCmTraceInto = 66,
    kCmToggleBreakpoint = 67,
    kCmToggleRst20Breakpoint = 68,
    kCmToggleInterruptPriority = 69,
    kCmTogglePolling = 71,
    kCmCloseConnection = 73,
    kCmRunChecked = 74,
    kCmClearBreakpoints = 75,
    kCmStepOverSource = 76,
    kCmTraceIntoSource = 77,
    // Inspecting.
    kCmAddWatch = 80,
    kCmClearWatches = 81,
    kCmUpdateWatches = 83,
    kCmDisassembleAt = 84,
    kCmDisassembleAtCursor = 85,
    kCmDumpMemory = 86,
    kCmFunctionLookup = 46,
    // Options.
    kCmEditorOptions = 90,
    kCmCompilerOptions = 91,
    kCmDebuggerOptions = 92,
    kCmMemoryMapOptions = 94,
    kCmReserveOptions = 95,
    kCmCommunicationsOptions = 96,
    kCmDisplayOptions = 97,
    kCmSaveSettings = 98,
    kCmToggleToolbar = 124,
    kCmToggleShow32BitRegs = 145,
    kCmToggleVerboseDisassembly = 146,
    kCmToggleAssumeTarvexCpu = 147,
    // Windows.
    kCmPreviousMessage = 44,
    kCmNextMessage = 45,
    kCmTileHorizontal = 99,
    kCmTileVertical = 100,
    kCmArrangeIcons = 102,
    kCmMessageWindow = 103,
    kCmWatchWindow = 104,
    kCmStdioWindow = 105,
    kCmAssemblyWindow = 106,
    kCmRegisterWindow = 107,
    kCmStackWindow = 108,
    kCmInformation = 109,
    kCmCascadeChildren = 24361,
    // The active child window by keys, as desktops give them: maximize or
    // restore it, open its window menu.
    kCmMaximizeChild = 24366,
    kCmChildWindowMenu = 24367,
    // Help.
    kCmInstructionHelp = 47,
    kCmHelpContents = 120,
    kCmHelpTopic = 121,
    kCmTechSupport = 122,
    // The help of the window that has the focus (the main window: the contents).
    kCmHelp = 123,
    kCmOnlineDocs = 195,
    kCmKeywordDocs = 196,
    kCmOperatorDocs = 197,
    kCmFunctionDocs = 198,
    kCmHelpAbout = 2009,
    kCmTipOfTheDay = 2010,
};

// The print preview's own toolbar. These commands live on the preview window
// only (it answers them itself), so the main command table has no rows for
// them; printing from the preview is the main print command.
enum PreviewCommandId : int {
    kCmPreviewClose = 29,
    kCmPreviewPrevious = 24500,
    kCmPreviewNext = 24501,
    kCmPreviewOnePage = 24502,
    kCmPreviewTwoPages = 24503,
    kCmPreviewPageText = 24504,
    kCmPreviewDone = 24505,
    kCmPreviewPrint = kCmFilePrint,
};

}  // namespace vl
