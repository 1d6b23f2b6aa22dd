// SPDX-License-Identifier: GPL-3.0-or-later
// The PO entries of a translation checked against the blocks, and the bytes each changed record gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "po_file.h"
#include "po_text.h"
#include "text_block.h"

namespace glyphary {

enum class Severity { Error, Warning };

struct Finding {
    std::size_t Line = 0;  // the entry's line in the PO file; 0 for the file as a whole
    int Record = -1;       // -1 when the entry names no record
    Severity Level = Severity::Error;
    std::string Text;
};

struct RecordChange {
    int Record = 0;
    std::vector<std::uint8_t> Bytes;  // the block's new bytes, all Size of them
};

struct ImportPlan {
    std::vector<Finding> Findings;      // in the order of the entries
    std::vector<RecordChange> Changes;  // ascending by record
    std::size_t Errors() const;
    std::size_t Warnings() const;
};

// Checks every entry of `catalog` against `blocks` (the 156 blocks as they stand) and works out the
// bytes of every record a translation changes. Nothing is changed; the plan holds what would be.
ImportPlan PlanImport(const PoCatalog& catalog, std::span<const TextBlock> blocks, LayoutChoice layout);

// The record number that `context` names ("record 0" to "record 155"), or -1.
int RecordOfContext(const std::string& context);

// "FILE:LINE: record N: error: text", one line.
std::string FormatFinding(const std::string& poPath, const Finding& finding);

}  // namespace glyphary
