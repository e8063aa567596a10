#pragma once

#include <QString>

// A string resource of the loaded language bundle (":/lang/strings/<id>.txt",
// UTF-8, surrounding white space dropped); empty when the bundle has none.
QString LoadBundleString(int id);

// Bundle string 100: the folder of the tip files, relative to the program
// folder and ending in '/'.
constexpr int BUNDLE_STRING_TIP_FOLDER = 100;
