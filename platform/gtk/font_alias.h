// The dialog template's face is a Windows font that Linux machines do not
// have. Fontconfig is told to take a Japanese Gothic in its place, so the
// dialog keeps its proportions and its Japanese texts render.
#pragma once

// Adds the aliases to the current fontconfig configuration. Call before the
// toolkit first looks a font up. Returns false when fontconfig refused them.
bool AddDialogFontAliases();
