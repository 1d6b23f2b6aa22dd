// SPDX-License-Identifier: GPL-3.0-or-later
// The thin toolkit layer, every capability of it: what the form is built of and runs on.
#pragma once

#include "align_layout.h"
#include "application.h"
#include "buttons.h"
#include "form.h"
#include "lists.h"
#include "look.h"
#include "memo.h"
#include "panels.h"
#include "prompts.h"
#include "text_crossing.h"
