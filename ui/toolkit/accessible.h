// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of the controls that the toolkit would report as mere fillers.
#pragma once

namespace glyphary {

// Installs, once per process, the descriptions of the window, the panels and the bevel for screen readers.
void InstallAccessibleControls();

}  // namespace glyphary
