// SPDX-License-Identifier: GPL-3.0-or-later
// A flag set for the length of a scope: a change made from code that must raise no event of ours.
#pragma once

namespace glyphary {

// Sets `flag` until the end of the scope, then puts back what it held, so that scopes may nest.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : Flag(flag), Saved(flag) { Flag = true; }
    ~ScopedFlag() { Flag = Saved; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& Flag;
    bool Saved;
};

}  // namespace glyphary
