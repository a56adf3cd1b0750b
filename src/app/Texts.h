#pragma once

#include <QCoreApplication>
#include <QString>

/// Every text the controller shows passes through the translation lookup of the main window.
inline QString T(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

namespace msg {
inline constexpr const char *noData = "No data available! Please load in an image.";
inline constexpr const char *invalidFile = "Invalid file, please try again!";
inline constexpr const char *dropOneFile = "Please drop one image file.";
} // namespace msg
