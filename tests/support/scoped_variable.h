// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable set, or unset, for an object's lifetime, and put back as it was after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace glyphary::testkit {

class ScopedVariable {
public:
    // `value` null unsets the variable.
    ScopedVariable(const char* name, const char* value) : Name(name) {
        if (const char* old = std::getenv(name)) {
            Old = old;
        }
        Set(value);
    }
    ~ScopedVariable() { Set(Old ? Old->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const char* value) {
#ifdef _WIN32
        _putenv_s(Name.c_str(), value ? value : "");
#else
        if (value) {
            setenv(Name.c_str(), value, 1);
        } else {
            unsetenv(Name.c_str());
        }
#endif
    }
    std::string Name;
    std::optional<std::string> Old;
};

}  // namespace glyphary::testkit
