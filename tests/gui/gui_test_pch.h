// The precompiled header of the widget test programs: the test header and
// the window layer's Qt headers together.
#pragma once
#include "test_pch.h"
#include "qt_pch.h"
