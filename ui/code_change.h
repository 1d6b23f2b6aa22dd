// SPDX-License-Identifier: GPL-3.0-or-later
// The guard that keeps a change made from code from raising a control's own events.
#pragma once

namespace glyphary {

// Sets a flag for the length of a code change, so that the change raises no event of ours.
class CodeChange {
public:
    explicit CodeChange(bool& flag) : Flag(flag), Saved(flag) { Flag = true; }
    ~CodeChange() { Flag = Saved; }
    CodeChange(const CodeChange&) = delete;
    CodeChange& operator=(const CodeChange&) = delete;

private:
    bool& Flag;
    bool Saved;
};

}  // namespace glyphary
