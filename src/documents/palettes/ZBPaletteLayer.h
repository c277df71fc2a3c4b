#pragma once

// Plugs the palette layer into the documents: their stored and computed palette texts come from
// the analyser, and the document class's initialisation makes the palette cache (sMDXVPalettes).
// Called once at launch, before the first document is made. Main thread.

namespace ZBPaletteLayer {

// backgroundPasses: whether the palette cache starts its passes when it is made (the program
// does; tests run the passes themselves).
void install(bool backgroundPasses = true);

} // namespace ZBPaletteLayer
