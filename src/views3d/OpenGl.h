#pragma once

namespace views3d {

/// @brief Whether an OpenGL context can be made at all: the surface plot needs one. Found out once.
bool openGlAvailable();

/// @brief Whether a desktop OpenGL context of version 2.1 or later can be made: the volume view needs one
/// for its 3-D textures. Found out once.
bool volumeOpenGlAvailable();

} // namespace views3d
