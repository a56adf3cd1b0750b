#pragma once

/// Where the scale bar stands next to the image; the values are the items of the position box.
enum class ScaleMode { BottomRight = 0, BottomLeft = 1, TopRight = 2, TopLeft = 3 };
