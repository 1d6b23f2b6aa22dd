// SPDX-License-Identifier: GPL-3.0-or-later
// Texts crossing between code page 1251 and Qt's strings, one byte per character both ways, and
// paths crossing between the core's form and Qt's.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace glyphary {

// A text of the program, written in Unicode, in code page 1251 as every control takes it.
std::string Ansi(std::u16string_view text);

// One character per byte; every byte, 0x98 and the control bytes included, comes back unchanged.
QString Cp1251ToQString(std::string_view bytes);

// One byte per character; a character the code page lacks becomes '?'.
std::string QStringToCp1251(const QString& text);

// `text` with every character the code page lacks replaced by '?'; line breaks stay.
QString KeepCp1251Characters(const QString& text);

// A path in the core's form: the file system's bytes, on Windows UTF-8; and back.
std::string CorePath(const QString& path);
QString PathOfCore(const std::string& path);

// A caption set from code: nothing happens when the control already reads so.
template <typename Control>
void SetTextIfChanged(Control& control, const QString& text) {
    if (text != control.text()) {
        control.setText(text);
    }
}

}  // namespace glyphary
