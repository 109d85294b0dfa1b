// The placement of one window as the settings and the frames carry it:
// whether anything is recorded, the normal-position rectangle and the other
// parts of a full placement, and whether the window was open.
#pragma once
#include <cstdint>

namespace vl {

struct PlacementRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const PlacementRect&) const = default;
};

struct PlacementPoint {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const PlacementPoint&) const = default;
};

inline constexpr uint32_t kPlacementNothing = 0;
inline constexpr uint32_t kPlacementRectangleOnly = 1;
inline constexpr uint32_t kPlacementFull = 2;

inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMinimized = 2;
inline constexpr uint32_t kShowMaximized = 3;

struct WindowPlacementRecord {
    explicit WindowPlacementRecord(uint8_t openValue = 0) : open(openValue) {}

    uint32_t state = kPlacementNothing;
    uint32_t flags = 0;
    uint32_t showCommand = kShowNormal;
    PlacementPoint minimizedPosition;
    PlacementPoint maximizedPosition;
    PlacementRect normalPosition;
    uint8_t open = 0;

    bool operator==(const WindowPlacementRecord&) const = default;
};

}  // namespace vl
