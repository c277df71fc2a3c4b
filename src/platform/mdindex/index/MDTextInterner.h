#pragma once

// One shared value per distinct repeated text or text list (types, kinds, type trees, tags,
// keywords), so each is normalised and folded once and every item holding it shares its block.
// Process-wide, never destroyed. Thread-safe.
//
// Interned values are permanent (see MDValue::makePermanent), so the table can never learn that a
// text is no longer held and never drops one. It is therefore bounded: once the texts it holds
// reach kBudgetBytes, a text not yet interned is made as a value of its own (counted, freed with
// its last copy) and is not kept. Types and kinds are met first and stay shared; a long-running
// index whose tags keep changing, or a damaged store full of distinct texts, stops growing here.

#include "platform/mdindex/query/MDValue.h"

#include <QString>
#include <QStringList>

namespace MDTextInterner {

// Far above the types, kinds, type trees and tags of a large library (a few megabytes).
inline constexpr qsizetype kBudgetBytes = 32 * 1024 * 1024;

MDValue text(const QString& text);
MDValue textList(const QStringList& texts);

// What the interned values and their keys hold, as counted against kBudgetBytes.
qsizetype heldBytes();

} // namespace MDTextInterner
